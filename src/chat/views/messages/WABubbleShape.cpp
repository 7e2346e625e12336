#include "chat/views/messages/WABubbleShape.h"

QPainterPath WABubbleShape::path(const QRectF &rect) const
{
    const qreal minX = rect.left();
    const qreal minY = rect.top();
    const qreal maxX = rect.right();
    const qreal maxY = rect.bottom();
    constexpr qreal r = radius;
    QPainterPath p;
    if (outbound) {
        p.moveTo(minX + r, minY);
        if (tail) {
            p.lineTo(maxX + tailReach, minY);
            p.quadTo(maxX + 1, minY + 1, maxX, minY + tailDrop);
        } else {
            p.lineTo(maxX - r, minY);
            p.quadTo(maxX, minY, maxX, minY + r);
        }
        p.lineTo(maxX, maxY - r);
        p.quadTo(maxX, maxY, maxX - r, maxY);
        p.lineTo(minX + r, maxY);
        p.quadTo(minX, maxY, minX, maxY - r);
        p.lineTo(minX, minY + r);
        p.quadTo(minX, minY, minX + r, minY);
        p.closeSubpath();
        return p;
    }
    p.moveTo(maxX - r, minY);
    p.quadTo(maxX, minY, maxX, minY + r);
    p.lineTo(maxX, maxY - r);
    p.quadTo(maxX, maxY, maxX - r, maxY);
    p.lineTo(minX + r, maxY);
    p.quadTo(minX, maxY, minX, maxY - r);
    if (tail) {
        p.lineTo(minX, minY + tailDrop);
        p.quadTo(minX - 1, minY + 1, minX - tailReach, minY);
    } else {
        p.lineTo(minX, minY + r);
        p.quadTo(minX, minY, minX + r, minY);
    }
    p.closeSubpath();
    return p;
}
