/*
 * Measures and paints the rows of the activity log. The view asks sizeHint() for a row's height,
 * which wraps the message with LogMessageLayout and remembers the result per entry id; paint()
 * later wraps the same message again and draws it. Both must arrive at the same message width, or
 * the text would not fit the height reserved for it. The column positions come from the shared
 * constants and sourceWidth(), so a change to a column has to reach messageX() and paint() alike.
 */
#include "model/views/ActivityLogDelegate.h"

#include "model/ActivityLogModel.h"
#include "model/views/ActivityLogList.h"
#include "model/views/ActivityLogView.h"
#include "model/views/LogMessageLayout.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PaintedTextSelection.h"

#include <QAbstractItemView>
#include <QPainter>

#include <cmath>

namespace {

// The time is drawn in the layout's own font, so it shares ascent and baseline with the message's
// first line.
const QFont &messageFont()
{
    return LogMessageLayout::font();
}

const QFont &badgeFont()
{
    // Built on the first call rather than at program start, since a QFont needs the application
    // object to exist.
    static const QFont f = ui::monospaceFont(ui::FontSize::f9_5, QFont::Bold);
    return f;
}


} // namespace

QSizeF ActivityLogDelegate::badgeSize(const QString &text)
{
    const QFontMetricsF fm(badgeFont());
    return {fm.horizontalAdvance(text) + 2 * ui::Space::s6, fm.height() + 2 * ui::Space::s2};
}

int ActivityLogDelegate::sourceWidth()
{
    // Measured once and kept. Rounding up matters: a width cut down to a whole number could be
    // narrower than the badge itself, and paintBadge() would then shorten "PROVISION".
    static const int width = int(std::ceil(badgeSize(QStringLiteral("PROVISION")).width()));
    return width;
}

int ActivityLogDelegate::messageX()
{
    // Must add up the same steps by which paint() moves x: padding, time, source and level, with a
    // gap after each column.
    return padX + timeWidth + spacing + sourceWidth() + spacing + levelWidth + spacing;
}

QString ActivityLogDelegate::visibleMessage(const QString &message, int width)
{
    // The width is that of the message column, not of the row; the floor of 40 is the one
    // sizeHint() and messageRect() use.
    return LogMessageLayout(message, std::max(40, width)).shownText();
}

QRectF ActivityLogDelegate::messageRect(const QRect &row)
{
    const qreal left = row.left() + messageX();
    // Left plus width is used because QRect::right() lies one pixel short of the true edge.
    // Without the floor of 40 this is the row width less messageX() and padX, the same as
    // textWidth in sizeHint().
    return {left, qreal(row.top() + padY), std::max(40.0, row.left() + row.width() - padX - left),
            qreal(row.height() - 2 * padY)};
}

QSize ActivityLogDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows span the viewport; the option's rectangle is not set while laying out.
    int width = option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    // With no usable width yet, 600 stands in; the real width differs from it later and clears the
    // cache.
    if (width <= 0)
        width = 600;
    const QUuid id = index.data(ActivityLogModel::IdRole).toUuid();
    // This has to come before the lookup, as heights measured at another width may have a
    // different line count.
    if (width != m_cachedWidth) {
        m_heights.clear();
        m_cachedWidth = width;
    }
    if (const auto it = m_heights.constFind(id); it != m_heights.cend())
        return {width, *it};
    const QString message = index.data(ActivityLogModel::MessageRole).toString();
    const int textWidth = std::max(40, width - messageX() - padX);
    const int lines = LogMessageLayout(message, textWidth).lineCount();
    // An empty message still gets the height of one line, which the time and the badges need.
    const int height = std::max(1, lines) * LogMessageLayout::lineHeight() + 2 * padY;
    // Entries never change, so a height holds until the width changes; the
    // cache is bounded by the log's 500 entries plus those dropped since.
    if (m_heights.size() > 2000)
        m_heights.clear();
    m_heights.insert(id, height);
    return {width, height};
}

void ActivityLogDelegate::paintBadge(QPainter &p, const QString &text, const QColor &color, QPointF topLeft,
                                     qreal maxWidth)
{
    const QFontMetricsF fm(badgeFont());
    const QSizeF ideal = badgeSize(text);
    // The padding on both sides is taken off first, because the elided text has to fit between it.
    const QString shown =
        ideal.width() <= maxWidth ? text : fm.elidedText(text, Qt::ElideRight, maxWidth - 2 * ui::Space::s6);
    // Measured again from the text shown, so a shortened badge closes around its text.
    const QSizeF size = badgeSize(shown);
    const QRectF r(topLeft, size);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(color, 0.12));
    p.drawRoundedRect(r, size.height() / 2, size.height() / 2);
    p.setPen(color);
    p.setFont(badgeFont());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void ActivityLogDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    // The view hands the same painter to row after row, so the pen, brush, font and render hint
    // changed here are restored at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(option.rect);
    const auto level = static_cast<LogEntry::LogLevel>(index.data(ActivityLogModel::LevelRole).toInt());

    p.setPen(Qt::NoPen);
    // The washes are laid over one another: level tint, then hover, then selection. They go before
    // the text, which would otherwise be covered.
    if (level == LogEntry::LogLevel::warning || level == LogEntry::LogLevel::error) {
        p.setBrush(ui::withOpacity(ActivityLogView::levelColor(level), 0.06));
        p.drawRoundedRect(row, ui::Radius::r6, ui::Radius::r6);
    }
    if (option.state & QStyle::State_MouseOver) {
        p.setBrush(ui::Color::brandWash());
        p.drawRoundedRect(row, ui::Radius::r6, ui::Radius::r6);
    }
    if (option.state & QStyle::State_Selected) {
        p.setBrush(ui::Color::brandTint());
        p.drawRoundedRect(row, ui::Radius::r6, ui::Radius::r6);
    }

    const QFontMetricsF mono(messageFont());
    const qreal top = row.top() + padY;
    const qreal baseline = top + mono.ascent();
    qreal x = row.left() + padX;

    p.setFont(messageFont());
    p.setPen(ui::Color::textTertiary());
    const QDateTime ts = index.data(ActivityLogModel::TimestampRole).toDateTime().toLocalTime();
    p.drawText(QPointF(x, baseline), ts.toString(QStringLiteral("HH:mm:ss.zzz")));
    x += timeWidth + spacing;

    // Badges keep their ideal size and share the first line's baseline.
    const QFontMetricsF bm(badgeFont());
    // Going up from the baseline by the ascent and 2 gives the badge's top; the 2 belongs with the
    // vertical padding in badgeSize(), and the two should change together.
    const qreal badgeTop = baseline - bm.ascent() - 2;
    const QString source = index.data(ActivityLogModel::SourceRole).toString();
    paintBadge(p, source, ActivityLogView::sourceColor(source), QPointF(x, badgeTop), sourceWidth());
    x += sourceWidth() + spacing;
    paintBadge(p, ActivityLogView::levelLabel(level), ActivityLogView::levelColor(level), QPointF(x, badgeTop),
               levelWidth);

    QColor textColor = ui::Color::textPrimary();
    if (level == LogEntry::LogLevel::error)
        textColor = ui::Color::alert();
    else if (level == LogEntry::LogLevel::warning)
        textColor = ui::Color::warning();
    // paintBadge() leaves its own pen and font on the painter, so both are set again before the
    // message.
    p.setPen(textColor);
    p.setFont(messageFont());
    const QRectF cell = messageRect(option.rect);
    const auto *list = qobject_cast<const ActivityLogList *>(option.widget);
    // In a widget that is not an ActivityLogList there is no text selection to ask for, and the
    // empty range 0 to 0 is used.
    const auto [start, end] = list ? list->textSelectionIn(index) : std::pair<int, int>{0, 0};
    LogMessageLayout(index.data(ActivityLogModel::MessageRole).toString(), cell.width(),
                     PaintedTextSelection::highlight(start, end))
        .draw(p, cell.topLeft());
    p.restore();
}
