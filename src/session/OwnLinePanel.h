#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The operator panel's extension list as the own-line rules read it. The
// panel's service implements it; the session never includes the panel.
class OwnLinePanel {
public:
    // The short number of the listed entry for `number`: an exact match
    // first, then either number as the other's suffix.
    virtual std::optional<QString> matchingShortNumber(const QString &number) const = 0;
    // The same, exact match only.
    virtual std::optional<QString> exactShortNumber(const QString &number) const = 0;
    // Runs `onChange` in `context` whenever the list changes.
    virtual QMetaObject::Connection followChanges(QObject *context, std::function<void()> onChange) = 0;

protected:
    ~OwnLinePanel() = default;
};
