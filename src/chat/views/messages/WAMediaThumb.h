#pragma once

#include "chat/ChatAttachment.h"
#include "model/ConversationMessage.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The picture or video cell of a bubble: the picture (or its placeholder)
// with its state drawn over it: the play mark, a spinner while busy, a
// status badge and the time. Painted; clicks are the list's.
struct WAMediaThumb {
    static constexpr qreal width = 300;
    static constexpr qreal height = 225;
    static constexpr qreal radius = 6;

    struct Input {
        const ConversationMessage *message = nullptr;
        const ChatAttachment *attachment = nullptr;
        std::optional<bool> showMeta;
        bool opening = false;
        std::optional<QString> errorText;
        // The message's media is only reachable through the backend.
        bool needsMediaProxy = false;
        // Where the busy spinner's arc starts, in degrees.
        int spinAngle = 0;
    };
    // What the picture is now: a picture, or the placeholder's symbol.
    struct Picture {
        QImage image;
        QString placeholder = QStringLiteral("photo");
        bool loading = false;
    };

    static bool isVideo(const Input &in);
    static bool effectiveShowMeta(const Input &in);
    static std::optional<QString> unavailableText(const Input &in);
    static bool isBusy(const Input &in);
    // The attachment's id and status ("12-stored"); none without one.
    static std::optional<QString> thumbnailKey(const Input &in);
    static std::optional<QString> badgeText(const Input &in);
    static QString tooltip(const Input &in);

    // The placeholder: `systemName` in white, 30 px, centred on the placeholder grey.
    static QPixmap placeholder(const QString &systemName, QSize size, qreal devicePixelRatio);
    static void paintPlaceholder(QPainter &painter, const QRectF &rect, const QString &systemName);
    // The cell into `rect` (300 × 225 or narrower, same proportions).
    static void paint(QPainter &painter, const QRectF &rect, const Input &in, const Picture &picture);
};
