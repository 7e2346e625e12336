#pragma once

#include "chat/WAInboxRecords.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

// One message that is not a notice: the bubble with its sender, template
// mark, body cells, time and ticks, the translation line, and the red
// button beside a failed outgoing one. Worked out once per width (layout),
// then painted from that; no widget per row.
class WABubbleRow {
public:
    // What the row is given besides its item.
    struct Context {
        bool translationEnabled = false;
        qreal rowWidth = 600;
        // The backend's address, for the message's own media.
        QUrl baseURL;
        // Room a voice note takes.
        QSizeF voiceSize{280, 52};
        // What grows a cell: the last error opening an attachment (by its
        // id), shown in place of a document's status line, and why a voice
        // note cannot be played (by its key), shown under it. Empty: none.
        std::function<std::optional<QString>(qint64 attachmentId)> openError;
        std::function<std::optional<QString>(const QString &voiceKey)> voiceFailure;
    };

    enum class CellKind { sender, templateBadge, text, thumb, document, voice, voiceUnavailable, location, meta };
    struct Cell {
        CellKind kind = CellKind::text;
        QRectF rect;
        // Index into the item's attachments; -1: the message's own media.
        int attachment = -1;
    };

    struct Layout {
        bool outgoing = false;
        bool failed = false;
        bool mediaOnly = false;
        qreal height = 0;
        QRectF bubble;
        // Empty when there is none.
        QRectF failedButton;
        QList<Cell> cells;
        // The text block (text cell): the main text and the translation line.
        std::shared_ptr<QTextLayout> text;
        std::shared_ptr<QTextLayout> translation;
        QPointF textAt;
        QPointF translationAt;
        // Where a press picks in each of them: the text cell split between the two.
        QRectF textArea;
        QRectF translationArea;
        // The time and ticks at the end of the text block.
        QRectF textMeta;
        QString senderLabel;
        QColor senderColor;
        // The line of a voice note that cannot be played here.
        QString voiceLabel;
    };

    // The 13 texts that stand for media and are never shown as a caption.
    static const QStringList &placeholderCaptions();
    static QString displayText(const WAMessageItem &item, bool translationEnabled);
    static std::optional<QString> caption(const WAMessageItem &item, bool translationEnabled);
    static bool isMediaOnly(const WAMessageItem &item);
    static std::optional<QString> senderLabel(const ConversationMessage &message);
    static bool isFailed(const ConversationMessage &message);
    // What the failed button and the dialog's title say.
    static QString failureText(const ConversationMessage &message);
    // The line under the text: "Traducción: …" (outgoing) or the original (incoming); none without one.
    static std::optional<QString> translationLine(const ConversationMessage &message, bool translationEnabled);
    // The key of a voice note in the shared player.
    static QString voiceKey(const WAMessageItem &item, int attachment);
    // "pendiente", "enviado", "entregado", "leído", "no entregado".
    static QString statusWord(MessageDeliveryStatus status);

    static Layout layout(const WAMessageItem &item, const Context &context);

    // The texts that can be selected: the main text and the translation line.
    enum TextBlock : int { mainText = 0, translationText = 1 };
    // The laid-out text of a block; null when the row has none.
    static const QTextLayout *textOf(const Layout &layout, int block);
    // The block under `at` (row coordinates) and the position in it nearest `at`.
    static std::optional<std::pair<int, int>> textHit(const Layout &layout, QPointF at);
    // The position in `block` nearest `at`, wherever it lies in the row.
    static int textPosition(const Layout &layout, int block, QPointF at);
    // The selected part of one of the row's texts.
    struct Selection {
        int block = mainText;
        QTextLayout::FormatRange range;
    };

    // What a cell shows, asked of the list while painting.
    struct Paint {
        using Cell = std::function<void(QPainter &, const QRectF &, const WAMessageItem &, int attachment)>;
        Cell thumb;
        Cell document;
        // The voice note's own place; its widget sits over it when there is one.
        Cell voice;
    };
    static void paint(QPainter &painter, const QRectF &row, const WAMessageItem &item, const Layout &layout,
                      const Paint &cells, const std::optional<Selection> &selection = std::nullopt);

    // One entry of the bubble's context menu.
    struct MenuEntry {
        enum class Action { copy, copyTranslation, preview, save, open, copyLink, share, showError, retry, discard,
                            status };
        Action action = Action::copy;
        QString text;
        QString symbol;
        int attachment = -1;
        bool separatorBefore = false;
        bool destructive = false;
        bool enabled = true;
    };
    // `directMediaURL`: the message's own media address, when it has one.
    static QList<MenuEntry> contextMenu(const WAMessageItem &item, bool translationEnabled,
                                        const std::optional<QUrl> &directMediaURL);
};
