/*
 * Paints a symbol centred on a fixed-size rounded square or circle filled with a faint tint of the
 * symbol's own colour.
 */
#include "ui/views/IconTile.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QPainter>

IconTile::IconTile(const QString &icon, const QColor &color, int size, Shape shape, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_size(size)
    , m_shape(shape)
{
    setFixedSize(size, size);
}

int IconTile::glyphSize() const
{
    // For a size of 40 the tile gives 18 and the circle 16.8, rounded to 17.
    return qRound(m_size * (m_shape == Shape::tile ? 0.45 : 0.42));
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_color, 0.12));
    if (m_shape == Shape::tile)
        p.drawRoundedRect(r, ui::Radius::r8, ui::Radius::r8);
    else
        p.drawEllipse(r);
    const int g = glyphSize();
    // Halved as a real number, so an odd glyph stays centred: 17 in 40 starts at 11.5.
    p.drawPixmap(QPointF(r.center().x() - g / 2.0, r.center().y() - g / 2.0),
                 ui::icon(m_icon, m_color, g, devicePixelRatioF()));
}
