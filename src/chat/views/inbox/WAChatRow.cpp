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
constexpr int kTextPadding = 10;
constexpr int kMinHeight = 70;
constexpr int kMenuSize = 18;
constexpr int kBadgeMin = 19;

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

struct Handler {
    QString symbol;
    QString text;
    QColor colour;
};

std::optional<Handler> handlerOf(const WAChatRowData &row)
{
    const Conversation &c = row.conversation;
    if (c.status == ConversationStatus::closed)
        return std::nullopt;
    if (isBotOrAI(c.status))
        return Handler{QStringLiteral("sparkles"), QStringLiteral("Asistente IA"), ui::WAPalette::purple()};
    if (!c.operatorId)
        return Handler{QStringLiteral("clock.fill"), QStringLiteral("Sin asignar"), ui::WAPalette::orange()};
    if (row.mine || !c.operatorName)
        return std::nullopt;
    return Handler{QStringLiteral("person.fill"), QStringLiteral("Atiende ") + *c.operatorName,
                   ui::WAPalette::textSecondary()};
}

void drawIcon(QPainter &p, const QString &symbol, const QColor &colour, int size, const QPointF &topLeft,
              qreal rotation = 0)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = ui::icon(symbol, colour, size, dpr);
    if (pm.isNull())
        return;
    if (rotation == 0) {
        p.drawPixmap(topLeft, pm);
        return;
    }
    p.save();
    p.translate(topLeft + QPointF(size / 2.0, size / 2.0));
    p.rotate(rotation);
    p.drawPixmap(QPointF(-size / 2.0, -size / 2.0), pm);
    p.restore();
}

} // namespace

WAChatRow::WAChatRow(std::function<const WAChatRowData *(const QModelIndex &)> rowAt, std::function<QDateTime()> now,
                     QObject *parent)
    : QStyledItemDelegate(parent)
    , m_rowAt(std::move(rowAt))
    , m_now(std::move(now))
{
}

int WAChatRow::rowHeight()
{
    const int name = QFontMetrics(nameFont(true)).height();
    const int preview = QFontMetrics(previewFont()).height();
    const int mark = QFontMetrics(markFont()).height();
    return std::max(kMinHeight, kTextPadding * 2 + name + ui::Space::s2 + preview + ui::Space::s2 + mark);
}

QSize WAChatRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight()};
}

QRect WAChatRow::menuButtonRect(const QRect &rowRect)
{
    const int x = rowRect.right() + 1 - kPadding - kMenuSize;
    const int y = rowRect.top() + kTextPadding + QFontMetrics(nameFont(true)).height() + ui::Space::s2;
    return {x, y, kMenuSize, kMenuSize};
}

std::optional<QString> WAChatRow::handlerText(const WAChatRowData &row)
{
    const auto h = handlerOf(row);
    return h ? std::optional(h->text) : std::nullopt;
}

QString WAChatRow::badgeText(qint64 unreadCount)
{
    if (unreadCount < 1)
        return {};
    return unreadCount > 99 ? QStringLiteral("99+") : QString::number(unreadCount);
}

void WAChatRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const WAChatRowData *row = m_rowAt ? m_rowAt(index) : nullptr;
    if (!row)
        return;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const WAChatRowPaintState state{.hovered = m_hovered == row->conversation.id,
                           .focused = view && view->hasFocus() && row->selected};
    paintRow(*painter, option.rect, *row, m_now(), state);
}

void WAChatRow::paintRow(QPainter &p, const QRect &rect, const WAChatRowData &row, const QDateTime &now,
                         WAChatRowPaintState state)
{
    const bool showMenu = row.selected || state.hovered;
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

    const int left = rect.left() + kPadding + kAvatar + kPadding;
    const int right = rect.right() + 1 - kPadding;
    const int width = right - left;
    // The hairline runs under the text column only.
    p.fillRect(QRectF(left, rect.bottom() + 1 - 0.7, width, 0.7), ui::WAPalette::divider());

    // Top line: name, then the time at its natural width.
    const QFontMetrics nameMetrics(nameFont(row.unread));
    const QFontMetrics timeMetrics(timeFont());
    const QString time = wa::listTimestamp(c.lastMessageAt.value_or(c.createdAt), now);
    const int timeWidth = timeMetrics.horizontalAdvance(time);
    int y = rect.top() + kTextPadding;
    const int nameLine = nameMetrics.height();
    const int baseline = y + nameMetrics.ascent();
    p.setFont(timeFont());
    p.setPen(row.unread && !row.muted ? ui::WAPalette::green() : ui::WAPalette::textSecondary());
    p.drawText(QPointF(right - timeWidth, baseline), time);
    p.setFont(nameFont(row.unread));
    p.setPen(ui::WAPalette::textPrimary());
    const int nameRoom = std::max(0, width - timeWidth - ui::Space::s6);
    p.drawText(QPointF(left, baseline), nameMetrics.elidedText(row.name, Qt::ElideRight, nameRoom));
    y += nameLine + ui::Space::s2;

    // Trailing marks, right to left: menu, badge, pin, muted.
    const QFontMetrics previewMetrics(previewFont());
    const int previewLine = previewMetrics.height();
    const int marksCentre = y + previewLine / 2;
    int x = right;
    if (showMenu) {
        const QRect menu = menuButtonRect(rect);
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
    if (const auto handler = handlerOf(row)) {
        const QFontMetrics mm(markFont());
        drawIcon(p, handler->symbol, handler->colour, 9, QPointF(left, y + (mm.height() - 9) / 2.0));
        p.setFont(markFont());
        p.setPen(handler->colour);
        const int tx = left + 9 + ui::Space::s3;
        p.drawText(QPointF(tx, y + mm.ascent()), mm.elidedText(handler->text, Qt::ElideRight, previewRight - tx));
    }
    p.restore();
}
