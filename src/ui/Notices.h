#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// A short self-closing message, optionally with one action (usually an undo).
struct Notice {
    enum class Kind { info, success, error };

    QUuid id = QUuid::createUuid();
    QString text;
    Kind kind = Kind::info;
    QString icon;
    std::optional<QString> actionLabel;
    std::function<void()> action;

    // Only with both a label and a closure; otherwise it is a plain notice.
    bool hasAction() const { return actionLabel.has_value() && static_cast<bool>(action); }

    // Two notices with the same text are still different notices.
    friend bool operator==(const Notice &a, const Notice &b) { return a.id == b.id; }
};

// The notices on screen, oldest first, with their trimming and lifetimes.
// Main thread only.
class Notices final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Notice> items READ items NOTIFY itemsChanged)

public:
    static constexpr std::chrono::milliseconds plainLifetime{4000};
    static constexpr std::chrono::milliseconds errorLifetime{8000};
    static constexpr std::chrono::milliseconds actionLifetime{10000};

    // Every lifetime runs on `clock`, which must outlive the notices.
    explicit Notices(Clock &clock, QObject *parent = nullptr);

    const QList<Notice> &items() const { return m_items; }

    void post(const Notice &notice);
    // A success notice; with an undo closure it offers "Deshacer".
    void success(const QString &text, const std::optional<QString> &icon = std::nullopt,
                 std::function<void()> undo = {});
    void dismiss(const QUuid &id);
    // The pill's action button: the notice goes first, then its action runs.
    void runAction(const QUuid &id);

    static std::chrono::milliseconds lifetime(const Notice &notice);

Q_SIGNALS:
    void itemsChanged();

private:
    void setItems(QList<Notice> items);

    Clock &m_clock;
    QList<Notice> m_items;
};
