/*
 * Measures and paints one message bubble, and works out its caption, failure text and context
 * menu. layout() collects the content as a column of blocks, sizes the bubble from the widest
 * block and the summed heights, then walks the blocks again to give each a rectangle. paint(),
 * textHit() and textPosition() reuse that result without measuring the blocks again, so paint()
 * must get the same item the layout was made from. Coordinates are relative to the row's top left
 * corner. Thumbnails, documents and playable voice notes are only placed here; callbacks draw
 * them.
 */
#include "chat/views/messages/WABubbleRow.h"

#include "chat/data/WAChatDisplay.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/messages/WABubbleShape.h"
#include "chat/views/messages/WAMessageRows.h"
#include "chat/views/messages/WAMeta.h"
#include "chat/views/messages/WAMediaThumb.h"
#include "chat/views/messages/WADocumentCell.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PaintedTextSelection.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

// The fonts are function-local statics, so none is created before first use, when the application
// object exists. layout() and paint() must take the same one for the same text, or the drawn text
// would not fit its measured cell.
const QFont &bodyFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f14);
    return font;
}
const QFont &senderFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f12_5, QFont::DemiBold);
    return font;
}
const QFont &badgeFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f10_5, QFont::Medium);
    return font;
}
const QFont &locationFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f11_5, QFont::Medium);
    return font;
}
const QFont &translationFont()
{
    static QFont font = [] {
        QFont f = ui::systemFont(ui::FontSize::f11_5);
        f.setItalic(true);
        return f;
    }();
    return font;
}
// Used only to measure the two spaces kept free between the text and the time; the time itself is
// drawn by WAMeta.
const QFont &metaRunFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f10_5);
    return font;
}
const QFont &voiceLabelFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f13);
    return font;
}

// Width kept free beside the bubble for its tail, on the right when outgoing and on the left when
// incoming.
constexpr qreal kTailRoom = WABubbleShape::tailReach;
constexpr qreal kFailedIcon = ui::Size::icon18;
constexpr qreal kFailedGap = ui::Space::s6;
// Serves twice: between two lines of text, and as the gap above a bubble that does not start a
// group.
constexpr qreal kLineSpacing = 1.5;
constexpr qreal kSmallIcon = ui::Size::icon12;

// The attachment kinds that are drawn as a thumbnail and that count for a media-only bubble.
bool isPictureKind(const QString &kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("sticker") || kind == QLatin1String("video");
}

// Lays `text` out in lines no wider than `width`, 1.5 px apart; the height.
qreal layOut(QTextLayout &layout, qreal width)
{
    QTextOption option;
    // Breaks inside a word when the word alone is wider than the line, such as a long link, so
    // text does not run out of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The finished layout is kept in the result and drawn on later paints, so its glyph data is
    // kept as well.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The gap comes before every line except the first: three lines of 17 px give 3 * 17 + 2 *
        // 1.5 = 54.
        if (!first)
            y += kLineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    layout.endLayout();
    return y;
}

// The width the lines really use, so that a short message gets a narrow bubble. Rounded up so the
// cell is not a fraction too small; zero when there are no lines.
qreal naturalWidth(const QTextLayout &layout)
{
    qreal w = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        w = std::max(w, layout.lineAt(i).naturalTextWidth());
    return std::ceil(w);
}

// One entry of the bubble's column before its position is known. An attachment of -1 means the
// message's own content, trailing aligns the block to the right edge, and indent is counted on
// both sides when the bubble's width is worked out.
struct Block {
    WABubbleRow::CellKind kind;
    QSizeF size;
    int attachment = -1;
    bool trailing = false;
    qreal spaceBefore = 0;
    qreal indent = 0;
};

} // namespace

// Texts that only stand in for a file. They are compared as whole strings, case included: "Imagen"
// is dropped as a caption, "Imagen del coche" is kept.
const QStringList &WABubbleRow::placeholderCaptions()
{
    static const QStringList list{
        QStringLiteral("Archivo"),   QStringLiteral("Imagen"),        QStringLiteral("Audio"),
        QStringLiteral("Video"),     QStringLiteral("Vídeo"),         QStringLiteral("Documento"),
        QStringLiteral("📷 Foto"),   QStringLiteral("🎤 Audio"),      QStringLiteral("🎬 Vídeo"),
        QStringLiteral("Sticker"),   QStringLiteral("👤 Contacto"),   QStringLiteral("📎 Archivo"),
        QStringLiteral("📷 [Foto]"),
    };
    return list;
}

// The main text of the bubble: the translation for an incoming message when translation is on and
// there is one, otherwise the content as written. translationLine gives the other of the two for
// the second line, so the two methods must be changed together.
QString WABubbleRow::displayText(const WAMessageItem &item, bool translationEnabled)
{
    const ConversationMessage &m = item.message;
    if (translationEnabled && !m.isOutgoing()) {
        if (auto translated = m.translationText())
            return *translated;
    }
    return m.content.value_or(QString());
}

std::optional<QString> WABubbleRow::caption(const WAMessageItem &item, bool translationEnabled)
{
    const QString shown = displayText(item, translationEnabled);
    // Trimming only serves the comparisons; a caption is returned with its spaces as they were.
    const QString trimmed = shown.trimmed();
    if (trimmed.isEmpty() || placeholderCaptions().contains(trimmed))
        return std::nullopt;
    // A text that merely names one of the attachments is no caption either: with a file called
    // a.pdf, "📎 a.pdf" gives none.
    for (const ChatAttachment &a : item.attachments) {
        if (trimmed == QStringLiteral("📎 ") + a.name
            || trimmed == QStringLiteral("📎 [Archivo adjunto: ") + a.mime + QLatin1Char(']'))
            return std::nullopt;
    }
    return shown;
}

// True when the content is only pictures without a caption, which gives the bubble its thin
// padding. One attachment of another kind is enough to make it false. Without attachments the
// message type and an empty content decide.
bool WABubbleRow::isMediaOnly(const WAMessageItem &item)
{
    if (!item.attachments.isEmpty()) {
        for (const ChatAttachment &a : item.attachments) {
            if (!isPictureKind(a.kind))
                return false;
        }
        // Asked with translation off, so the original text decides whatever the translation
        // setting is.
        return !caption(item, false);
    }
    const ConversationMessage &m = item.message;
    return (m.messageType == ConversationMessageType::image || m.messageType == ConversationMessageType::video)
        && (!m.content || m.content->isEmpty());
}

// An assistant without a name gets a fixed one. Any other sender without a name gets no label, and
// layout() then leaves the sender block out.
std::optional<QString> WABubbleRow::senderLabel(const ConversationMessage &m)
{
    if (m.senderType == QLatin1String("ai") || m.senderType == QLatin1String("bot"))
        return m.senderName.value_or(QStringLiteral("Asistente IA"));
    return m.senderName;
}

// A local error counts by itself, even when the delivery status does not say failed.
bool WABubbleRow::isFailed(const ConversationMessage &m)
{
    return m.deliveryStatus == MessageDeliveryStatus::failed || m.localError.has_value();
}

// The local error goes before the message's own error text, and a fixed phrase is the last resort.
// It does not check isFailed, so the caller has to.
QString WABubbleRow::failureText(const ConversationMessage &m)
{
    if (m.localError)
        return *m.localError;
    if (m.errorMessage)
        return *m.errorMessage;
    return QStringLiteral("No se pudo enviar");
}

// For an incoming message this is the original text, because displayText has already put the
// translation on the main line. An outgoing message keeps its original on the main line and gets
// the translation here, with a prefix.
std::optional<QString> WABubbleRow::translationLine(const ConversationMessage &m, bool translationEnabled)
{
    if (!translationEnabled)
        return std::nullopt;
    const auto translated = m.translationText();
    if (!translated)
        return std::nullopt;
    if (m.isOutgoing())
        return QStringLiteral("Traducción: ") + *translated;
    return m.content.value_or(QString());
}

// The key layout() hands to voiceFailure, so whoever records a failure has to use the same one. A
// negative index means the message's own audio. The prefixes keep numeric ids apart: attachment 7
// gives "att-7", message 7 gives "audio-7".
QString WABubbleRow::voiceKey(const WAMessageItem &item, int attachment)
{
    const ConversationMessage &m = item.message;
    if (attachment >= 0) {
        if (m.localId)
            return m.localId->toString(QUuid::WithoutBraces).toUpper();
        return QStringLiteral("att-") + QString::number(item.attachments.at(attachment).id);
    }
    if (m.mediaURL)
        return *m.mediaURL;
    if (m.localId)
        return m.localId->toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral("audio-") + QString::number(m.id);
}

// There is no default branch, so the compiler can point out a status added to the enum later;
// until it is handled, such a value gives an empty word.
QString WABubbleRow::statusWord(MessageDeliveryStatus status)
{
    switch (status) {
    case MessageDeliveryStatus::queued:
        return QStringLiteral("pendiente");
    case MessageDeliveryStatus::sent:
        return QStringLiteral("enviado");
    case MessageDeliveryStatus::delivered:
        return QStringLiteral("entregado");
    case MessageDeliveryStatus::read:
        return QStringLiteral("leído");
    case MessageDeliveryStatus::failed:
        return QStringLiteral("no entregado");
    }
    return {};
}

WABubbleRow::Layout WABubbleRow::layout(const WAMessageItem &item, const Context &context)
{
    const ConversationMessage &m = item.message;
    Layout out;
    out.outgoing = m.isOutgoing();
    out.failed = isFailed(m);
    out.mediaOnly = isMediaOnly(item);
    const qreal hpad = out.mediaOnly ? ui::Space::s3 : ui::Space::s9;
    const qreal vpad = out.mediaOnly ? ui::Space::s3 : ui::Space::s6;
    // An incoming message never gets the button. For an outgoing one its room is taken off the
    // content width below, so that the button and the bubble fit side by side.
    const bool failedButton = out.outgoing && out.failed;
    const qreal failedRoom = failedButton ? kFailedIcon + kFailedGap : 0;
    const qreal pad = wa::listPadding(context.rowWidth);
    const qreal maxRow = std::min(wa::maxBubbleWidth(context.rowWidth), context.rowWidth - 2 * pad);
    // Never below 120, so text in a very narrow row is not squeezed to a few letters per line: if
    // the subtraction gives 90, 120 is used and the bubble may be wider than its share of the row.
    const qreal contentMax = std::max<qreal>(maxRow - kTailRoom - failedRoom - 2 * hpad, 120);

    QList<Block> blocks;
    const auto add = [&](Block b) {
        // A gap of 0 means "the usual gap" for every block but the first: the first attachment
        // passes 0, yet stands clear of a sender name above it.
        if (!blocks.isEmpty() && b.spaceBefore == 0 && b.kind != CellKind::meta)
            b.spaceBefore = ui::Space::s3;
        blocks.append(b);
    };

    // Sender and template mark.
    if (item.showSender) {
        if (auto label = senderLabel(m)) {
            out.senderLabel = *label;
            const bool assistant = m.senderType == QLatin1String("ai") || m.senderType == QLatin1String("bot");
            // Assistants share one colour; for anyone else it comes from the label, so the same
            // name gives the same colour.
            out.senderColor = assistant ? ui::WAPalette::purple() : wa::avatarColor(*label);
            const QFontMetricsF fm(senderFont());
            const qreal indent = out.mediaOnly ? ui::Space::s6 : 0;
            // The name may be wider than the bubble allows. Its cell is capped here and paint()
            // shortens the text to the cell.
            add({CellKind::sender, QSizeF(std::min(std::ceil(fm.horizontalAdvance(*label)), contentMax - indent),
                                          std::ceil(fm.height())),
                 -1, false, 0, indent});
        }
    }
    if (m.messageType == ConversationMessageType::template_) {
        const QFontMetricsF fm(badgeFont());
        add({CellKind::templateBadge,
             QSizeF(kSmallIcon + ui::Space::s4 + std::ceil(fm.horizontalAdvance(QStringLiteral("Plantilla"))),
                    std::max<qreal>(kSmallIcon, std::ceil(fm.height()))),
             -1, false, 0, 0});
    }

    // The text block, measured once: the main text with room for the time
    // on its last line, and the translation line under it.
    const auto textBlock = [&](const QString &text, qreal spaceBefore) {
        // A media-only bubble has thin padding, so its text is indented on both sides and wraps
        // that much earlier.
        const qreal indent = out.mediaOnly ? ui::Space::s5 : 0;
        const qreal width = contentMax - 2 * indent;
        out.text = std::make_shared<QTextLayout>(text, bodyFont());
        qreal height = layOut(*out.text, width);
        qreal natural = naturalWidth(*out.text);
        const QSizeF meta = WAMeta::size(m);
        // The room the last line must leave for the time: its own width plus two spaces in the
        // small font.
        const qreal reserve = meta.width() + 2 * QFontMetricsF(metaRunFont()).horizontalAdvance(QLatin1Char(' '));
        // Qt makes one line even for an empty text, so the index is valid.
        const QTextLine last = out.text->lineAt(out.text->lineCount() - 1);
        const qreal lastWidth = text.isEmpty() ? 0 : last.naturalTextWidth();
        // Decides whether the time shares the last line. With a width of 300 and a reserve of 70,
        // a last line of 180 needs 250, so the time fits beside it and the cell is at least 250
        // wide. A last line of 260 would need 330, so the time gets a line of its own and the
        // height grows by it.
        if (lastWidth + reserve <= width) {
            natural = std::max(natural, std::ceil(lastWidth + reserve));
        } else {
            natural = std::max(natural, std::ceil(reserve));
            height += meta.height();
        }
        qreal translationHeight = 0;
        // The translation belongs to the same cell as the main text: it can widen the cell and
        // adds its height, but leaves the time with the main text.
        if (auto line = translationLine(m, context.translationEnabled)) {
            out.translation = std::make_shared<QTextLayout>(*line, translationFont());
            translationHeight = ui::Space::s2 + layOut(*out.translation, width);
            natural = std::max(natural, naturalWidth(*out.translation));
        }
        add({CellKind::text, QSizeF(std::min(natural, width), std::ceil(height + translationHeight)), -1, false,
             spaceBefore, indent});
    };
    const auto metaBlock = [&](qreal spaceBefore) {
        // Appended directly, not through add, so a gap of 0 stays 0 here.
        Block b{CellKind::meta, WAMeta::size(m), -1, true, spaceBefore, 0};
        blocks.append(b);
    };
    const qreal thumbW = std::min<qreal>(WAMediaThumb::width, contentMax);
    // When the content is narrower than a full thumbnail, the height shrinks in the same
    // proportion, rounded to a whole pixel.
    const QSizeF thumbSize(thumbW, std::round(thumbW * WAMediaThumb::height / WAMediaThumb::width));
    const qreal docW = std::min<qreal>(WADocumentCell::width, contentMax);
    // A note that cannot be played says why under it.
    const auto voiceSize = [&](int attachment) {
        // The callback is optional; when it is not set, the note is measured as having no failure.
        // Otherwise the failure text adds the difference between the note's height with it and its
        // plain height.
        const std::optional<QString> failure =
            context.voiceFailure ? context.voiceFailure(voiceKey(item, attachment)) : std::nullopt;
        const qreal width = std::min(context.voiceSize.width(), contentMax);
        const qreal extra = WAVoiceNoteView::heightFor(failure, int(width)) - WAVoiceNoteView::plainHeight();
        return QSizeF(width, context.voiceSize.height() + extra);
    };
    const auto docHeight = [&](int attachment) {
        WADocumentCell::Input in;
        // The pointers reach into the caller's item and are used only during this call. For an
        // index of -1 there is no attachment, and so no error to look up.
        in.message = &m;
        in.attachment = attachment >= 0 ? &item.attachments.at(attachment) : nullptr;
        if (in.attachment && context.openError)
            in.errorText = context.openError(in.attachment->id);
        in.directMediaURL = m.directMediaURL(context.baseURL);
        return WADocumentCell::heightFor(in, docW);
    };

    const QString shown = displayText(item, context.translationEnabled);
    // Once there are attachments the message type no longer matters: each one is shown by its own
    // kind, in the order of the list, with its index kept in the cell.
    if (!item.attachments.isEmpty()) {
        for (int i = 0; i < item.attachments.size(); ++i) {
            const ChatAttachment &a = item.attachments.at(i);
            const qreal space = i == 0 ? 0 : ui::Space::s4;
            // Audio gets a player only once its status is "stored"; before that it falls through
            // to the document cell, like any kind not named here.
            if (isPictureKind(a.kind))
                add({CellKind::thumb, thumbSize, i, true, space, 0});
            else if (a.kind == QLatin1String("audio") && a.status == QLatin1String("stored"))
                add({CellKind::voice, voiceSize(i), i, true, space, 0});
            else
                add({CellKind::document, QSizeF(docW, docHeight(i)), i, true, space, 0});
        }
        if (const auto text = caption(item, context.translationEnabled)) {
            out.text.reset();
            textBlock(*text, ui::Space::s4);
        } else if (!isPictureKind(item.attachments.constLast().kind)) {
            // A text block brings the time with it. Without a caption the time gets a row of its
            // own, except after a picture, where no time block is added.
            metaBlock(ui::Space::s4);
        }
    } else {
        switch (m.messageType) {
        case ConversationMessageType::text:
        case ConversationMessageType::template_:
        case ConversationMessageType::system:
            textBlock(shown, 0);
            break;
        case ConversationMessageType::file:
        case ConversationMessageType::document:
            add({CellKind::document, QSizeF(docW, docHeight(-1)), -1, true, 0, 0});
            // A file whose content is just a placeholder such as "Documento" shows no text under
            // it, only the time. The content is compared here as it is, without trimming.
            if (m.content && !m.content->isEmpty() && !placeholderCaptions().contains(*m.content))
                textBlock(shown, ui::Space::s4);
            else
                metaBlock(ui::Space::s4);
            break;
        case ConversationMessageType::audio: {
            // The note can be played from data held locally or from a direct address. With
            // neither, a line with a label takes the player's place.
            const bool source = m.localMediaData.has_value() || m.directMediaURL(context.baseURL).has_value();
            if (source) {
                add({CellKind::voice, voiceSize(-1), -1, true, 0, 0});
            } else {
                const QFontMetricsF fm(voiceLabelFont());
                const QString label = m.needsMediaProxy(context.baseURL)
                    ? QStringLiteral("Nota de voz (no disponible en la app)")
                    : QStringLiteral("Nota de voz");
                // Kept for paint(), which shortens it if the cell was capped at the content width.
                out.voiceLabel = label;
                add({CellKind::voiceUnavailable,
                     QSizeF(std::min(contentMax, ui::Size::icon14 + ui::Space::s6
                                                     + std::ceil(fm.horizontalAdvance(label))),
                            std::ceil(fm.height()) + ui::Space::s4),
                     -1, false, 0, 0});
            }
            metaBlock(0);
            break;
        }
        case ConversationMessageType::location: {
            const QFontMetricsF fm(locationFont());
            const qreal label = std::ceil(fm.horizontalAdvance(QStringLiteral("Ubicación")));
            add({CellKind::location,
                 QSizeF(ui::Size::icon14 + ui::Space::s4 + label,
                        std::max<qreal>(ui::Size::icon14, std::ceil(fm.height()))),
                 -1, false, 0, 0});
            // Called even when the content is empty, because the text block is what brings the
            // time into this bubble.
            textBlock(shown, ui::Space::s4);
            break;
        }
        case ConversationMessageType::image:
        case ConversationMessageType::video:
            add({CellKind::thumb, thumbSize, -1, true, 0, 0});
            // Without text no other block follows, so the bubble holds just the thumbnail, plus
            // the sender's name if shown.
            if (m.content && !m.content->isEmpty())
                textBlock(shown, ui::Space::s3);
            break;
        }
    }

    qreal contentW = 0;
    qreal contentH = 0;
    // The widest block sets the width and the heights add up with their gaps. Blocks of 200 px and
    // of 190 px with an indent of 8 give 206; heights of 16 and 40 with a gap of 3 give 59.
    for (const Block &b : blocks) {
        contentW = std::max(contentW, b.size.width() + 2 * b.indent);
        contentH += b.spaceBefore + b.size.height();
    }
    const qreal bubbleW = std::ceil(contentW + 2 * hpad);
    const qreal bubbleH = std::ceil(contentH + 2 * vpad);
    const qreal top = item.startsGroup ? ui::Space::s6 : kLineSpacing;
    // An outgoing bubble is placed from the right edge. With a row of 600, a padding of 40, a tail
    // of 8 and a bubble of 200, its left edge is at 352; an incoming one starts at 48.
    const qreal left = out.outgoing ? context.rowWidth - pad - kTailRoom - bubbleW : pad + kTailRoom;
    out.bubble = QRectF(left, top, bubbleW, bubbleH);
    if (failedButton)
        out.failedButton = QRectF(left - kFailedGap - kFailedIcon, out.bubble.bottom() - ui::Space::s4 - kFailedIcon,
                                  kFailedIcon, kFailedIcon);
    // The row ends at the bubble's bottom; the space between two bubbles comes from the top gap of
    // the lower one.
    out.height = std::ceil(out.bubble.bottom());

    qreal y = out.bubble.top() + vpad;
    const qreal cl = out.bubble.left() + hpad;
    const qreal cr = out.bubble.right() - hpad;
    for (const Block &b : blocks) {
        y += b.spaceBefore;
        // Trailing blocks line up with the right edge and ignore their indent; the others start at
        // the left.
        const qreal x = b.trailing ? cr - b.size.width() : cl + b.indent;
        out.cells.append(Cell{b.kind, QRectF(QPointF(x, y), b.size), b.attachment});
        if (b.kind == CellKind::text) {
            out.textAt = QPointF(x, y);
            const qreal mainH = out.text->boundingRect().height();
            qreal lastBottom = y + mainH;
            const QSizeF meta = WAMeta::size(m);
            const QTextLine last = out.text->lineAt(out.text->lineCount() - 1);
            const qreal reserve = meta.width() + 2 * QFontMetricsF(metaRunFont()).horizontalAdvance(QLatin1Char(' '));
            // Has to reach the same answer as textBlock did, or the time would land outside the
            // height set aside for it. It does, although it tests the cell's width and not the
            // limit: a time that fitted made the cell at least as wide as line plus reserve, and
            // one that did not fit exceeds the limit and so the cell too.
            if (!out.text->text().isEmpty() && last.naturalTextWidth() + reserve > b.size.width())
                lastBottom += meta.height();
            // The time is flush with the cell's right edge and hangs slightly below the line's
            // bottom, into the space under the text.
            out.textMeta = QRectF(x + b.size.width() - meta.width(), lastBottom - meta.height() + ui::Space::s3,
                                  meta.width(), meta.height());
            if (out.translation)
                out.translationAt = QPointF(x, lastBottom + ui::Space::s2);
            const QRectF cell(QPointF(x, y), b.size);
            // The two areas meet in the middle of the gap between the texts, so a click in the gap
            // belongs to one of them. Without a translation the main area takes the whole cell.
            const qreal split = out.translation ? out.translationAt.y() - ui::Space::s2 / 2.0 : cell.bottom();
            out.textArea = QRectF(cell.left(), cell.top(), cell.width(), split - cell.top());
            if (out.translation)
                out.translationArea = QRectF(cell.left(), split, cell.width(), cell.bottom() - split);
        }
        y += b.size.height();
    }
    return out;
}

const QTextLayout *WABubbleRow::textOf(const Layout &layout, int block)
{
    return block == translationText ? layout.translation.get() : layout.text.get();
}

// Finds which text lies under a point, given in row coordinates, and the position in it. Empty
// when the point is on neither text, such as on a thumbnail or in the padding.
std::optional<std::pair<int, int>> WABubbleRow::textHit(const Layout &layout, QPointF at)
{
    for (const int block : {mainText, translationText}) {
        const QRectF area = block == mainText ? layout.textArea : layout.translationArea;
        if (textOf(layout, block) && area.contains(at))
            return std::pair(block, textPosition(layout, block, at));
    }
    return std::nullopt;
}

// Unlike textHit it does not check the areas, so it can also be asked about a point outside the
// text, as when a selection is dragged past its end. A block that is not there gives 0.
int WABubbleRow::textPosition(const Layout &layout, int block, QPointF at)
{
    const QTextLayout *text = textOf(layout, block);
    if (!text)
        return 0;
    const QPointF origin = block == mainText ? layout.textAt : layout.translationAt;
    return PaintedTextSelection::positionIn(*text, at - origin);
}

void WABubbleRow::paint(QPainter &painter, const QRectF &row, const WAMessageItem &item, const Layout &layout,
                        const Paint &cells, const std::optional<Selection> &selection)
{
    // A selection lies in one block, so the other one gets an empty list and is drawn plain; so
    // does a selection of length zero.
    const auto selected = [&selection](int block) {
        QList<QTextLayout::FormatRange> ranges;
        if (selection && selection->block == block && selection->range.length > 0)
            ranges.append(selection->range);
        return ranges;
    };
    const ConversationMessage &m = item.message;
    painter.save();
    // The layout starts at the row's own corner, so moving the painter lets all its rectangles be
    // used as they are, by the callbacks too. restore() at the end undoes it, which is why nothing
    // may return in between.
    painter.translate(row.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = painter.device()->devicePixelRatioF();

    const WABubbleShape shape{layout.outgoing, item.startsGroup};
    const QPainterPath outline = shape.path(layout.bubble);
    painter.setPen(Qt::NoPen);
    // The shadow is the same outline one pixel lower. It is drawn first, so the bubble covers all
    // but its lower edge.
    painter.setBrush(ui::WAPalette::bubbleShadow());
    painter.drawPath(outline.translated(0, 1));
    painter.setBrush(layout.outgoing ? ui::WAPalette::outgoingBubble() : ui::WAPalette::incomingBubble());
    painter.drawPath(outline);

    if (!layout.failedButton.isEmpty())
        painter.drawPixmap(layout.failedButton.topLeft(),
                           ui::icon(QStringLiteral("exclamationmark.circle.fill"), ui::WAPalette::destructive(),
                                    int(layout.failedButton.width()), ratio));

    for (const Cell &cell : layout.cells) {
        switch (cell.kind) {
        case CellKind::sender:
            painter.setFont(senderFont());
            painter.setPen(layout.senderColor);
            // The extra pixel keeps a name that just fits its cell from being shortened by a
            // rounding difference.
            painter.drawText(cell.rect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(senderFont()).elidedText(layout.senderLabel, Qt::ElideRight,
                                                                    cell.rect.width() + 1));
            break;
        case CellKind::templateBadge:
            painter.drawPixmap(QPointF(cell.rect.left(), cell.rect.center().y() - kSmallIcon / 2),
                               ui::icon(QStringLiteral("text.badge.checkmark"), ui::WAPalette::textSecondary(),
                                        int(kSmallIcon), ratio));
            painter.setFont(badgeFont());
            painter.setPen(ui::WAPalette::textSecondary());
            painter.drawText(cell.rect.adjusted(kSmallIcon + ui::Space::s4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Plantilla"));
            break;
        case CellKind::text:
            painter.setPen(ui::WAPalette::textPrimary());
            // The layout was positioned with its first line at zero, so textAt is the corner of
            // the whole text. The pen set above gives the colour of the unselected text.
            layout.text->draw(&painter, layout.textAt, selected(mainText));
            WAMeta::paint(painter, layout.textMeta.topLeft(), m, false);
            if (layout.translation) {
                painter.setPen(ui::WAPalette::textSecondary());
                layout.translation->draw(&painter, layout.translationAt, selected(translationText));
            }
            break;
        case CellKind::location:
            painter.drawPixmap(QPointF(cell.rect.left(), cell.rect.center().y() - ui::Size::icon14 / 2.0),
                               ui::icon(QStringLiteral("mappin.and.ellipse"), ui::WAPalette::teal(),
                                        ui::Size::icon14, ratio));
            painter.setFont(locationFont());
            painter.setPen(ui::WAPalette::teal());
            painter.drawText(cell.rect.adjusted(ui::Size::icon14 + ui::Space::s4, 0, 0, 0),
                             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ubicación"));
            break;
        case CellKind::voiceUnavailable: {
            painter.drawPixmap(QPointF(cell.rect.left(), cell.rect.center().y() - ui::Size::icon14 / 2.0),
                               ui::icon(QStringLiteral("mic.fill"), ui::WAPalette::textSecondary(), ui::Size::icon14,
                                        ratio));
            painter.setFont(voiceLabelFont());
            painter.setPen(ui::WAPalette::textSecondary());
            const QRectF label = cell.rect.adjusted(ui::Size::icon14 + ui::Space::s6, 0, 0, 0);
            painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(voiceLabelFont()).elidedText(layout.voiceLabel, Qt::ElideRight,
                                                                        label.width() + 1));
            break;
        }
        case CellKind::meta:
            WAMeta::paint(painter, cell.rect.topLeft(), m, false);
            break;
        case CellKind::thumb:
            // Each of these callbacks may be left unset; the cell then keeps its space and stays
            // blank.
            if (cells.thumb)
                cells.thumb(painter, cell.rect, item, cell.attachment);
            break;
        case CellKind::document:
            if (cells.document)
                cells.document(painter, cell.rect, item, cell.attachment);
            break;
        case CellKind::voice:
            if (cells.voice)
                cells.voice(painter, cell.rect, item, cell.attachment);
            break;
        }
    }
    painter.restore();
}

QList<WABubbleRow::MenuEntry> WABubbleRow::contextMenu(const WAMessageItem &item, bool translationEnabled,
                                                       const std::optional<QUrl> &directMediaURL)
{
    using A = MenuEntry::Action;
    const ConversationMessage &m = item.message;
    QList<MenuEntry> entries;
    if (m.content && !m.content->isEmpty())
        entries.append({A::copy, QStringLiteral("Copiar"), QStringLiteral("doc.on.doc")});
    // The label follows translationLine: for an incoming message the second line is the original.
    // The action value is the same in both cases, so its handler has to look at the message's
    // direction.
    if (translationEnabled && m.translationText())
        entries.append({A::copyTranslation,
                        m.isOutgoing() ? QStringLiteral("Copiar traducción") : QStringLiteral("Copiar original"),
                        QStringLiteral("doc.on.doc")});
    // File names go into the labels only when there are two or more attachments. All of them count
    // here, including those not stored yet.
    const bool several = item.attachments.size() >= 2;
    for (int i = 0; i < item.attachments.size(); ++i) {
        const ChatAttachment &a = item.attachments.at(i);
        // Skipped files leave the numbering alone: of three attachments with the second not
        // stored, the entries carry 0 and 2, the true indexes in the item's list.
        if (a.status != QLatin1String("stored"))
            continue;
        MenuEntry preview{A::preview,
                          several ? QStringLiteral("Vista rápida de «") + a.name + QStringLiteral("»")
                                  : QStringLiteral("Vista rápida"),
                          QStringLiteral("eye")};
        preview.attachment = i;
        entries.append(preview);
        MenuEntry save{A::save,
                       several ? QStringLiteral("Guardar «") + a.name + QStringLiteral("»…")
                               : QStringLiteral("Guardar…"),
                       QStringLiteral("square.and.arrow.down")};
        save.attachment = i;
        entries.append(save);
    }
    // Applies to media carried by the message itself. Data held locally is enough to open it, even
    // without an address.
    if (item.attachments.isEmpty() && m.messageType != ConversationMessageType::text
        && (directMediaURL || m.localMediaData))
        entries.append({A::open, QStringLiteral("Abrir"), QStringLiteral("arrow.up.forward.app")});
    // A link is only of use to others when it does not point to a file on this computer, so local
    // files get neither entry.
    if (item.attachments.isEmpty() && directMediaURL && !directMediaURL->isLocalFile()) {
        entries.append({A::copyLink, QStringLiteral("Copiar enlace"), QStringLiteral("link")});
        entries.append({A::share, QStringLiteral("Compartir…"), QStringLiteral("square.and.arrow.up")});
    }
    // Every failed message can show its error, but only one that is still local can be sent again
    // or removed.
    if (isFailed(m)) {
        MenuEntry error{A::showError, QStringLiteral("Ver error"), QStringLiteral("exclamationmark.circle")};
        error.separatorBefore = true;
        entries.append(error);
        if (m.isLocal()) {
            entries.append({A::retry, QStringLiteral("Reintentar"), QStringLiteral("arrow.clockwise")});
            MenuEntry discard{A::discard, QStringLiteral("Eliminar"), QStringLiteral("trash")};
            discard.destructive = true;
            entries.append(discard);
        }
    }
    // For information only, so the entry is disabled and has no icon. A local message is left out,
    // as is one without a delivery status.
    if (m.isOutgoing() && m.deliveryStatus && !m.isLocal()) {
        MenuEntry status{A::status, QStringLiteral("Estado: ") + statusWord(*m.deliveryStatus), QString()};
        status.separatorBefore = true;
        status.enabled = false;
        entries.append(status);
    }
    return entries;
}
