#pragma once

#include "model/ConversationMessage.h"

#include <QColor>
#include <QSizeF>
#include <QString>

class QPainter;

// The time and, for an outgoing message, its delivery mark: a clock while
// queued, one or two ticks (blue once read), red when it failed.
struct WAMeta {
    enum class Mark { none, failed, clock, single, twice, read };

    static Mark markFor(const ConversationMessage &message);
    static QString timeText(const ConversationMessage &message);
    static QSizeF size(const ConversationMessage &message);
    // `onMedia`: over a picture, in white.
    static void paint(QPainter &painter, const QPointF &topLeft, const ConversationMessage &message, bool onMedia);
    // One or two overlapping check marks.
    static void paintTicks(QPainter &painter, const QPointF &topLeft, bool twice, const QColor &color);
};
