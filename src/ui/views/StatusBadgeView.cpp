/*
 * Sizes a capsule to its text and paints both in one colour, the fill at low opacity so that the
 * text stands out.
 */
#include "ui/views/StatusBadgeView.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

namespace {
// Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn with.
QFont statusFont()
{
    return ui::poppinsFont(QFont::Medium, ui::FontSize::f10);
}
} // namespace

StatusBadgeView::StatusBadgeView(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusBadgeView::sizeHint() const
{
    const QFontMetrics fm(statusFont());
    return {fm.horizontalAdvance(m_text) + 2 * ui::Space::s8, fm.height() + 2 * ui::Space::s3};
}

void StatusBadgeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_color, 0.12));
    p.drawPath(ui::capsulePath(r));
    p.setPen(m_color);
    p.setFont(statusFont());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
