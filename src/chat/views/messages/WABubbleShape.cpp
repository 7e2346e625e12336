#include "chat/views/messages/WABubbleShape.h"

QPainterPath WABubbleShape::path(const QRectF &rect) const
{
    QPainterPath p;
    p.addRoundedRect(rect, 8, 8);
    return p;
}
