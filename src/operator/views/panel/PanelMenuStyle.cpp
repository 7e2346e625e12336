/*
 * Draws checkable menu entries as plain ones and adds a check mark of its own at the trailing
 * edge. Sizing and painting share one width constant: sizeFromContents widens each checkable entry
 * by the same room that drawControl later paints the mark in, so the two must change together.
 * Everything else goes to the base style untouched.
 */
#include "operator/views/panel/PanelMenuStyle.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace {
constexpr int kCheck = ui::Size::icon13;
constexpr int kCheckRoom = kCheck + 14;
} // namespace

void PanelMenuStyle::apply(QMenu &menu)
{
    // QWidget::setStyle does not take ownership, so the menu is made the parent to delete the
    // style with it.
    auto *style = new PanelMenuStyle;
    style->setParent(&menu);
    menu.setStyle(style);
}

void PanelMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuItem || !item || item->checkType == QStyleOptionMenuItem::NotCheckable)
        return QProxyStyle::drawControl(element, option, painter, widget);
    // The base gets an uncheckable copy, so it draws the entry's own symbol without a checked
    // frame.
    QStyleOptionMenuItem plain(*item);
    plain.checkType = QStyleOptionMenuItem::NotCheckable;
    plain.checked = false;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    if (!item->checked)
        return;
    const bool highlighted = item->state & State_Selected;
    const QColor colour = highlighted ? item->palette.color(QPalette::HighlightedText) : ui::Color::brand();
    // The spare 14 px are split evenly, leaving 7 px before the mark.
    const QRect r(item->rect.right() - kCheckRoom + (kCheckRoom - kCheck) / 2, item->rect.center().y() - kCheck / 2,
                  kCheck, kCheck);
    const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    painter->drawPixmap(r, ui::icon(QStringLiteral("checkmark"), colour, kCheck, dpr));
}

QSize PanelMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type == CT_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable)
        s.rwidth() += kCheckRoom;
    return s;
}
