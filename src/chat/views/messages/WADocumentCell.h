#pragma once

#include "chat/ChatAttachment.h"
#include "model/ConversationMessage.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>

class QPainter;

// A file of a bubble as a card: the type badge, the name, a status line and
// a download mark (a spinner while busy). Painted; clicks are the list's.
struct WADocumentCell {
    static constexpr qreal width = 270;

    struct Input {
        const ConversationMessage *message = nullptr;
        const ChatAttachment *attachment = nullptr;
        bool opening = false;
        std::optional<QString> errorText;
        std::optional<QUrl> directMediaURL;
        bool needsMediaProxy = false;
        // Where the busy spinner's arc starts, in degrees.
        int spinAngle = 0;
    };

    static QString title(const Input &in);
    static QString typeLabel(const Input &in);
    static QString subtitle(const Input &in);
    static bool isBusy(const Input &in);
    // Taller when the name takes two lines, or the status line (an error
    // text) more than one.
    static qreal heightFor(const Input &in, qreal cellWidth);
    static QString tooltip(const Input &in);
    static void paint(QPainter &painter, const QRectF &rect, const Input &in);
};
