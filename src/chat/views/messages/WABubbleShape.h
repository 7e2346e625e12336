#pragma once

#include <QPainterPath>
#include <QRectF>

// The outline of a message bubble; an outgoing one's tail sits at the top of
// the trailing side and reaches 7 px beyond the rectangle.
struct WABubbleShape {
    bool outbound = false;
    bool tail = false;

    QPainterPath path(const QRectF &rect) const;
};
