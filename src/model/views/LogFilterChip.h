#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QMenu;

// The label of the log screen's level and source menus: optional coloured
// dot, the label and a small chevron on a capsule that turns brand-tinted
// while a filter is set. A click opens its menu below it.
class LogFilterChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit LogFilterChip(QWidget *parent = nullptr);

    void setLook(const QString &label, bool active, std::optional<QColor> dot);
    bool isActive() const { return m_active; }
    std::optional<QColor> dot() const { return m_dot; }
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMenu *m_menu;
    bool m_active = false;
    std::optional<QColor> m_dot;
};
