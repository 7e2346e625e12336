#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class PillButton;

// The title bar of a modal sheet: optional icon tile, title and a close
// button that Escape also presses.
class SheetHeader final : public QWidget {
    Q_OBJECT
public:
    SheetHeader(const QString &title, const std::optional<QString> &icon, const QColor &color,
                const QString &closeTitle, std::function<void()> onClose, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    PillButton *closeButton() const { return m_close; }
    bool hasIcon() const { return m_hasIcon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    PillButton *m_close;
    bool m_hasIcon;
};
