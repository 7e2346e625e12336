/*
 * Draws the inbox's conversation rows and answers how tall they are and where their menu button
 * sits. paint() and sizeHint() look the row up through m_rowAt, then hand over to static functions
 * that need no view. handlerKind() decides whether a row has a handler line; columnOf() turns that
 * and the badge into heights, and rowHeight(), menuButtonRect() and paintRow() all place things by
 * it. A change to the vertical layout therefore has to be made in columnOf(), menuButtonRect() and
 * paintRow() together, or the button drifts from its icon and rows no longer fit their text.
 */
#include "chat/views/inbox/WAChatRow.h"

#include "chat/data/WAChatDisplay.h"
#include "chat/views/sheets/WAAvatar.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kPadding = 12;
constexpr int kAvatar = 46;
// Room above and below the text column; the sides use kPadding.
constexpr int kTextPadding = 10;
constexpr int kMinHeight = 70;
constexpr int kMenuSize = 18;
// Both the height of the count badge and its least width, so a short number sits in a circle.
constexpr int kBadgeMin = 19;
// The size of the unread dot, the pin and the muted mark. paintRow() writes the same 11 out as a
// literal, so the two have to change together.
constexpr int kSmallMark = 11;

QFont nameFont(bool unread)
{
    return ui::systemFont(ui::FontSize::f14_5, unread ? QFont::DemiBold : QFont::Medium);
}
QFont timeFont()
{
    return ui::systemFont(ui::FontSize::f11_5);
}
QFont previewFont()
{
    return ui::systemFont(ui::FontSize::f13);
}
QFont markFont()
{
    return ui::systemFont(ui::FontSize::f11, QFont::Medium);
}
QFont badgeFont()
{
    return ui::systemFont(ui::FontSize::f11, QFont::DemiBold);
}

// The handler mark ready to paint: icon name, label, and the one colour that icon and label share.
struct Handler {
    QString symbol;
    QString text;
    QColor colour;
};

// Who handles it, without building its text: every row's height asks.
enum class HandlerKind { none, assistant, unassigned, colleague };
HandlerKind handlerKind(const WAChatRowData &row)
{
    // The order of the tests matters. A closed conversation has no mark whatever else it holds,
    // and a bot's conversation counts as the assistant's before the missing operator is looked at,
    // so it isn't shown as unassigned. A row with an operator but no name to show gets no mark,
    // like one's own.
    const Conversation &c = row.conversation;
    if (c.status == ConversationStatus::closed)
        return HandlerKind::none;
    if (isBotOrAI(c.status))
        return HandlerKind::assistant;
    if (!c.operatorId)
        return HandlerKind::unassigned;
    if (row.mine || !c.operatorName)
        return HandlerKind::none;
    return HandlerKind::colleague;
}

std::optional<Handler> handlerOf(const WAChatRowData &row)
{
    switch (handlerKind(row)) {
    case HandlerKind::none:
        break;
    case HandlerKind::assistant:
        return Handler{QStringLiteral("sparkles"), QStringLiteral("Asistente IA"), ui::WAPalette::purple()};
    case HandlerKind::unassigned:
        return Handler{QStringLiteral("clock.fill"), QStringLiteral("Sin asignar"), ui::WAPalette::orange()};
    case HandlerKind::colleague:
        // The name can be dereferenced here because handlerKind() answers colleague only after
        // finding operatorName set.
        return Handler{QStringLiteral("person.fill"), QStringLiteral("Atiende ") + *row.conversation.operatorName,
                       ui::WAPalette::textSecondary()};
    }
    return std::nullopt;
}

void drawIcon(QPainter &p, const QString &symbol, const QColor &colour, int size, const QPointF &topLeft,
              qreal rotation = 0)
{
    // The pixmap is asked for at the device's pixel ratio, so it stays sharp on dense screens;
    // without a device the ratio is 1.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = ui::icon(symbol, colour, size, dpr);
    if (pm.isNull())
        return;
    if (rotation == 0) {
        p.drawPixmap(topLeft, pm);
        return;
    }
    p.save();
    // The origin moves to the icon's centre first, so that it turns in place; rotating about the
    // painter's own origin would swing it away from topLeft.
    p.translate(topLeft + QPointF(size / 2.0, size / 2.0));
    p.rotate(rotation);
    p.drawPixmap(QPointF(-size / 2.0, -size / 2.0), pm);
    p.restore();
}

// The line heights, measured once: a list of thousands of rows asks for
// every row's height on each new layout.
struct LineHeights {
    int name;
    int preview;
    int mark;
};
const LineHeights &lineHeights()
{
    // The name is measured in its unread weight for read rows too, so a row's height doesn't
    // depend on that font change. The values are kept for the life of the process: a later font
    // change would not reach them.
    static const LineHeights heights{QFontMetrics(nameFont(true)).height(), QFontMetrics(previewFont()).height(),
                                     QFontMetrics(markFont()).height()};
    return heights;
}

// The text column of a row: name line, then the preview with the handler
// mark under it (when there is one) beside the trailing marks, padded above
// and below. The menu button, shown only under the pointer and on the
// selected row, takes no room of its own: the lines stay still as it comes.
struct Column {
    int height;
    int bottomLine;
    int lines;
};
Column columnOf(const WAChatRowData &row)
{
    const bool hasHandler = handlerKind(row) != HandlerKind::none;
    const LineHeights &h = lineHeights();
    const int lines = h.preview + (hasHandler ? ui::Space::s2 + h.mark : 0);
    // Only a badge with a number needs the taller line; an unread row with a count of 0 shows a
    // dot, which fits in kSmallMark.
    const int marks = row.unread && row.conversation.unreadCount >= 1 ? kBadgeMin : kSmallMark;
    // The taller side sets the bottom line. With a preview 16 high, no handler and a count badge,
    // lines is 16, marks is 19 and bottom is 19; paintRow() then centres the 16 within the 19.
    const int bottom = std::max(lines, marks);
    return {kTextPadding * 2 + h.name + ui::Space::s2 + bottom, bottom, lines};
}

} // namespace

// An empty rowAt is allowed for and gives no rows, but now must be callable: paint() calls it for
// every row it draws.
WAChatRow::WAChatRow(std::function<const WAChatRowData *(const QModelIndex &)> rowAt, std::function<QDateTime()> now,
                     QObject *parent)
    : QStyledItemDelegate(parent)
    , m_rowAt(std::move(rowAt))
    , m_now(std::move(now))
{
}

int WAChatRow::rowHeight()
{
    // A made-up row with everything that adds height: a handler line, from a conversation still
    // open, and a count of 1, the least that gives a numbered badge.
    WAChatRowData tallest;
    tallest.unread = true;
    tallest.conversation.unreadCount = 1;
    tallest.conversation.status = ConversationStatus::ai;
    return std::max(kMinHeight, columnOf(tallest).height);
}

int WAChatRow::rowHeight(const WAChatRowData &row)
{
    return std::max(kMinHeight, columnOf(row).height);
}

QSize WAChatRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An index without row data is one of the list's extra rows, sized by m_extraSize; with no
    // such function the size is invalid.
    const WAChatRowData *row = m_rowAt ? m_rowAt(index) : nullptr;
    if (!row)
        return m_extraSize ? m_extraSize(index) : QSize();
    return {option.rect.width(), rowHeight(*row)};
}

QRect WAChatRow::menuButtonRect(const QRect &rowRect, const WAChatRowData &row)
{
    const Column column = columnOf(row);
    // The same integer steps as top and marksCentre in paintRow(), rounding included, so the
    // button's square and the badges share a centre.
    const int top = rowRect.top() + (rowRect.height() - column.height) / 2;
    const int centre = top + kTextPadding + lineHeights().name + ui::Space::s2 + column.bottomLine / 2;
    // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 and 300 wide,
    // right() is 299 and the button starts at 300 - 12 - 18 = 270, leaving 12 free pixels after
    // it.
    return {rowRect.right() + 1 - kPadding - kMenuSize, centre - kMenuSize / 2, kMenuSize, kMenuSize};
}

std::optional<QString> WAChatRow::handlerText(const WAChatRowData &row)
{
    // Asks handlerOf(), as paintRow() does, so this text and the painted mark agree.
    const auto h = handlerOf(row);
    return h ? std::optional(h->text) : std::nullopt;
}

QString WAChatRow::badgeText(qint64 unreadCount)
{
    if (unreadCount < 1)
        return {};
    // 99 is still written out; 100 becomes "99+".
    return unreadCount > 99 ? QStringLiteral("99+") : QString::number(unreadCount);
}

void WAChatRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const WAChatRowData *row = m_rowAt ? m_rowAt(index) : nullptr;
    if (!row)
        return;
    // Without a view in option.widget the cast gives null and the row is drawn without the focus
    // ring.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const WAChatRowPaintState state{.hovered = m_hovered == row->conversation.id,
                           .focused = view && view->hasFocus() && row->selected};
    paintRow(*painter, option.rect, *row, m_now(), state);
}

void WAChatRow::paintRow(QPainter &p, const QRect &rect, const WAChatRowData &row, const QDateTime &now,
                         WAChatRowPaintState state)
{
    const bool showMenu = row.selected || state.hovered;
    // Paired with the restore at the end: pen, brush, font and render hints go back to what the
    // caller had.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor background = row.selected ? ui::WAPalette::rowSelected()
        : state.hovered                    ? ui::WAPalette::rowHover()
                                           : ui::Color::surface();
    p.fillRect(rect, background);
    if (state.focused) {
        // The list takes the keys: its selected row says so.
        p.setPen(QPen(ui::withOpacity(ui::Color::brand(), 0.55), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect).adjusted(2, 2, -2, -2), ui::Radius::r6, ui::Radius::r6);
    }

    const Conversation &c = row.conversation;
    const QRectF avatar(rect.left() + kPadding, rect.top() + (rect.height() - kAvatar) / 2.0, kAvatar, kAvatar);
    WAAvatar::paint(p, avatar, row.name, c.channel);

    // Text starts 12 + 46 + 12 = 70 pixels into the row. In a row 300 wide right is 288, which
    // leaves 218 for the text.
    const int left = rect.left() + kPadding + kAvatar + kPadding;
    const int right = rect.right() + 1 - kPadding;
    const int width = right - left;
    // The column is centred in the row: a row without a handler mark shows
    // its two lines in the middle, not a gap where the mark would be.
    const std::optional<Handler> handler = handlerOf(row);
    const Column column = columnOf(row);
    const int top = rect.top() + (rect.height() - column.height) / 2;
    // The hairline runs under the text column only.
    p.fillRect(QRectF(left, top + column.height - 0.7, width, 0.7), ui::WAPalette::divider());

    // Top line: name, then the time at its natural width.
    const QFontMetrics nameMetrics(nameFont(row.unread));
    const QFontMetrics timeMetrics(timeFont());
    // A conversation with no last message is dated by its creation.
    const QString time = wa::listTimestamp(c.lastMessageAt.value_or(c.createdAt), now);
    const int timeWidth = timeMetrics.horizontalAdvance(time);
    int y = top + kTextPadding;
    const int nameLine = lineHeights().name;
    // Name and time differ in size but stand on one baseline, taken from the name's font.
    const int baseline = y + nameMetrics.ascent();
    p.setFont(timeFont());
    p.setPen(row.unread && !row.muted ? ui::WAPalette::green() : ui::WAPalette::textSecondary());
    p.drawText(QPointF(right - timeWidth, baseline), time);
    p.setFont(nameFont(row.unread));
    p.setPen(ui::WAPalette::textPrimary());
    // The time is measured first and keeps its full width; the name is cut to what remains, down
    // to nothing in a very narrow row.
    const int nameRoom = std::max(0, width - timeWidth - ui::Space::s6);
    p.drawText(QPointF(left, baseline), nameMetrics.elidedText(row.name, Qt::ElideRight, nameRoom));
    y += nameLine + ui::Space::s2;

    // Trailing marks, right to left: menu, badge, pin, muted; centred on
    // the bottom line, as are the preview and the handler mark beside them.
    const QFontMetrics previewMetrics(previewFont());
    const int previewLine = lineHeights().preview;
    // Taken before y moves on the next line, while y is still the top of the whole bottom line;
    // marks and menu are centred on that.
    const int marksCentre = y + column.bottomLine / 2;
    // When the badge is taller than the text, this drops the text to the middle: 19 against 16
    // moves it down by 1.
    y += (column.bottomLine - column.lines) / 2;
    // x is the right edge of the space still free. Each mark is drawn to the left of it and then
    // moves it past itself and a gap, so a mark that is missing leaves no hole.
    int x = right;
    if (showMenu) {
        const QRect menu = menuButtonRect(rect, row);
        drawIcon(p, QStringLiteral("chevron.down"), ui::WAPalette::textTertiary(), 11,
                 QPointF(menu.left() + (kMenuSize - 11) / 2.0, menu.top() + (kMenuSize - 11) / 2.0));
        x = menu.left() - ui::Space::s5;
    }
    if (row.unread) {
        const QColor badge = row.muted ? ui::WAPalette::textTertiary() : ui::WAPalette::brandGreen();
        p.setPen(Qt::NoPen);
        p.setBrush(badge);
        const QString text = badgeText(c.unreadCount);
        if (text.isEmpty()) {
            p.drawEllipse(QRectF(x - 11, marksCentre - 5.5, 11, 11));
            x -= 11 + ui::Space::s5;
        } else {
            const QFontMetrics bm(badgeFont());
            // With a width equal to kBadgeMin the half-height corners make a circle; a longer text
            // such as "99+" stretches it into a pill.
            const int w = std::max(kBadgeMin, bm.horizontalAdvance(text) + 2 * ui::Space::s5);
            const QRectF pill(x - w, marksCentre - kBadgeMin / 2.0, w, kBadgeMin);
            p.drawRoundedRect(pill, kBadgeMin / 2.0, kBadgeMin / 2.0);
            p.setFont(badgeFont());
            p.setPen(ui::Color::surface());
            p.drawText(pill, Qt::AlignCenter, text);
            x -= w + ui::Space::s5;
        }
    }
    if (row.pinned) {
        drawIcon(p, QStringLiteral("pin.fill"), ui::WAPalette::textTertiary(), 11, QPointF(x - 11, marksCentre - 5.5), 45);
        x -= 11 + ui::Space::s5;
    }
    if (row.muted) {
        drawIcon(p, QStringLiteral("speaker.slash.fill"), ui::WAPalette::textTertiary(), 11,
                 QPointF(x - 11, marksCentre - 5.5));
        x -= 11 + ui::Space::s5;
    }
    // x already has the gap after the last mark taken off; that gap is swapped for the preview's
    // own. With no marks x hasn't moved and the preview runs to the right edge.
    const int previewRight = x == right ? right : x + ui::Space::s5 - ui::Space::s4;

    // Preview line.
    const wa::MessagePreview preview = wa::messagePreview(c.lastMessage, c.channel);
    int px = left;
    if (preview.symbol) {
        drawIcon(p, *preview.symbol, ui::WAPalette::textTertiary(), 11, QPointF(px, y + (previewLine - 11) / 2.0));
        px += 11 + ui::Space::s4;
    }
    p.setFont(previewFont());
    p.setPen(row.unread ? ui::withOpacity(ui::WAPalette::textPrimary(), 0.8) : ui::WAPalette::textSecondary());
    p.drawText(QPointF(px, y + previewMetrics.ascent()),
               previewMetrics.elidedText(preview.label, Qt::ElideRight, std::max(0, previewRight - px)));
    y += previewLine + ui::Space::s2;

    // Who handles it.
    if (handler) {
        // The handler's text stops at previewRight too, since the marks are centred beside both
        // lines.
        const QFontMetrics mm(markFont());
        drawIcon(p, handler->symbol, handler->colour, 9, QPointF(left, y + (mm.height() - 9) / 2.0));
        p.setFont(markFont());
        p.setPen(handler->colour);
        const int tx = left + 9 + ui::Space::s3;
        p.drawText(QPointF(tx, y + mm.ascent()), mm.elidedText(handler->text, Qt::ElideRight, previewRight - tx));
    }
    p.restore();
}
