#pragma once

#include <QPainterPath>
#include <QRectF>

// The outline of a message bubble; an outgoing one's tail sits at the top of
// the trailing side and reaches 7 px beyond the rectangle.
struct WABubbleShape {
    static constexpr qreal radius = 8;
    // How far the tail reaches beyond the side, and how far down it joins it.
    static constexpr qreal tailReach = 7;
    static constexpr qreal tailDrop = 9;

    bool outbound = false;
    bool tail = false;

    QPainterPath path(const QRectF &rect) const;
};
