#include "ui/views/UnreadBadge.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

namespace {
QFont badgeFont()
{
    return ui::withTabularDigits(ui::systemFont(ui::FontSize::f10_5, QFont::Bold));
}
} // namespace

UnreadBadge::UnreadBadge(int count, const QColor &color, QWidget *parent) : QWidget(parent), m_count(count), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setVisible(count >= 1);
}

void UnreadBadge::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setVisible(count >= 1);
    updateGeometry();
    update();
}

QString UnreadBadge::text() const
{
    if (m_count < 1)
        return {};
    return m_count >= 100 ? QStringLiteral("99+") : QString::number(m_count);
}

QSize UnreadBadge::sizeHint() const
{
    if (m_count < 1)
        return {0, 0};
    const int pad = m_count >= 10 ? ui::Space::s5 : ui::Space::none;
    const int w = QFontMetrics(badgeFont()).horizontalAdvance(text()) + 2 * pad;
    return {std::max(18, w), 18};
}

void UnreadBadge::paintEvent(QPaintEvent *)
{
    if (m_count < 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize s = sizeHint();
    const QRectF r((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(), s.height());
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawPath(ui::capsulePath(r));
    p.setPen(Qt::white);
    p.setFont(badgeFont());
    p.drawText(r, Qt::AlignCenter, text());
}
