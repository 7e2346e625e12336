#pragma once

#include <QProxyStyle>

class QMenu;

// The look of the panel toolbar's picker menus: a chosen entry keeps its own
// symbol and gets a check mark at its trailing end, instead of the stock
// sunken frame around the symbol that hides which one is chosen.
class PanelMenuStyle final : public QProxyStyle {
public:
    // Gives `menu` this look (the style lives as long as the menu).
    static void apply(QMenu &menu);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
};
