/*
 * Draws the history's rows and turns pointer events on them into call requests. Nothing is kept
 * between calls: painting, clicks and tooltips read the row's data from the model's roles and work
 * out the call button's place afresh through buttonRect(), so what is drawn and what reacts to the
 * pointer stay the same area. Rows come in two heights, day titles and calls, told apart by
 * IsHeaderRole. paintHeader() is static because the list view also draws its pinned title with it.
 */
#include "calls/views/CallHistoryRowDelegate.h"

#include "calls/CallHistoryListModel.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

QFont headerFont()
{
    QFont f = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
}

// State_MouseOver covers the whole row, so the cursor is tested against the smaller rect in
// viewport coordinates, those of option.rect. Without a view there is no hover.
bool pointerOver(const QStyleOptionViewItem &option, const QRect &rect)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!view || !(option.state & QStyle::State_MouseOver))
        return false;
    return rect.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
}

} // namespace

QRect CallHistoryRowDelegate::buttonRect(const QRect &rowRect)
{
    // QRect::right() is the last pixel inside, hence the + 1. A 340 x 54 row at the origin gives
    // right = 339 - 8 - 12 = 319, x = 319 - 30 + 1 = 290 and y = 26 - 15 + 1 = 12, leaving 12 px
    // above and below.
    const int right = rowRect.right() - listInset - rowInset;
    return {right - buttonSize + 1, rowRect.center().y() - buttonSize / 2 + 1, buttonSize, buttonSize};
}

void CallHistoryRowDelegate::paintHeader(QPainter &painter, const QRect &rect, const QString &title)
{
    // The opaque fill matters for the pinned title, which is painted over rows already drawn.
    painter.fillRect(rect, ui::Color::appBackground());
    painter.setFont(headerFont());
    painter.setPen(ui::Color::textSecondary());
    // 12 px above and 4 below leave 16 of the 32 px for the text, nearer to the calls that follow
    // it.
    const QRect text = rect.adjusted(listInset + rowInset, 12, -(listInset + rowInset), -4);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(headerFont()).elidedText(title.toUpper(), Qt::ElideRight, text.width()));
}

QSize CallHistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool header = index.data(CallHistoryListModel::IsHeaderRole).toBool();
    return {option.rect.width(), header ? headerHeight : rowHeight};
}

void CallHistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // Balanced by restore() on both ways out, as the view reuses the painter for the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QString title = index.data(Qt::DisplayRole).toString();
    if (index.data(CallHistoryListModel::IsHeaderRole).toBool()) {
        paintHeader(*painter, option.rect, title);
        painter->restore();
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRectF row = QRectF(option.rect).adjusted(listInset, 0, -listInset, 0);
    QPainterPath shape;
    shape.addRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), ui::Radius::r10, ui::Radius::r10);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(shape, ui::Color::brandWash());
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Needs a view that holds the keyboard focus itself; with no widget no ring is drawn.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        painter->setPen(QPen(ui::withOpacity(ui::Color::brand(), 0.55), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
    }

    const bool missed = index.data(CallHistoryListModel::MissedRole).toBool();
    const QColor tone = missed ? ui::Color::alert() : ui::Color::brand();
    const QRectF content = row.adjusted(rowInset, 8, -rowInset, -8);

    // The direction on a faint disc of its colour.
    const QRectF disc(content.left(), content.center().y() - 19, 38, 38);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::withOpacity(tone, 0.12));
    painter->drawEllipse(disc);
    const int glyph = qRound(38 * 0.42);
    const QPixmap symbol = ui::icon(index.data(CallHistoryListModel::SymbolRole).toString(), tone, glyph, dpr);
    painter->drawPixmap(QPointF(qRound(disc.center().x() - glyph / 2.0), qRound(disc.center().y() - glyph / 2.0)), symbol);

    // The call button.
    const QRect button = buttonRect(option.rect);
    const bool overButton = pointerOver(option, button);
    painter->setBrush(ui::withOpacity(ui::Color::success(), overButton ? 0.2 : 0.12));
    painter->drawEllipse(QRectF(button));
    const int phone = qRound(buttonSize * 0.42);
    // QRect::center() rounds down to whole pixels. For a button at x = 290 that is 304, and 304 -
    // 6.5 + 0.5 = 298 puts the 13 px glyph on a whole pixel.
    painter->drawPixmap(QPointF(button.center().x() - phone / 2.0 + 0.5, button.center().y() - phone / 2.0 + 0.5),
                        ui::icon(QStringLiteral("phone.fill"), ui::Color::success(), phone, dpr));

    // The time, digits of equal width.
    const QFont small = ui::Font::regular11();
    const QFont digits = ui::withTabularDigits(small);
    const QString time = index.data(CallHistoryListModel::TimeRole).toString();
    // A fixed width from a sample time, so the names end at the same column whatever time a row
    // shows.
    const int timeWidth = QFontMetrics(digits).horizontalAdvance(QStringLiteral("00:00"));
    const QRectF timeRect(button.left() - 12 - timeWidth, content.top(), timeWidth, content.height());
    painter->setFont(digits);
    painter->setPen(ui::Color::textTertiary());
    painter->drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, time);

    // Name and detail.
    const qreal left = disc.right() + 12;
    // Clamped so a very narrow list gives no negative width. In a 340 px row with a 30 px time,
    // the name starts at 20 + 38 + 12 = 70 and has 248 - 12 - 70 = 166 px.
    const qreal width = std::max<qreal>(0, timeRect.left() - 12 - left);
    const QFont name = ui::Font::medium14();
    const QFontMetrics nameMetrics(name);
    const QFontMetrics smallMetrics(small);
    const qreal block = nameMetrics.height() + 2 + smallMetrics.height();
    const qreal top = content.center().y() - block / 2;
    painter->setFont(name);
    painter->setPen(missed ? ui::Color::alert() : ui::Color::textPrimary());
    painter->drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      nameMetrics.elidedText(title, Qt::ElideRight, int(width)));
    painter->setFont(small);
    painter->setPen(ui::Color::textTertiary());
    painter->drawText(QRectF(left, top + nameMetrics.height() + 2, width, smallMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      smallMetrics.elidedText(index.data(CallHistoryListModel::DetailRole).toString(), Qt::ElideRight,
                                              int(width)));
    painter->restore();
}

bool CallHistoryRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    // The release decides, not the press; returning true marks it handled, so the base class does
    // not see it.
    if (event->type() == QEvent::MouseButtonRelease && !index.data(CallHistoryListModel::IsHeaderRole).toBool()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT callButtonClicked(index);
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove) {
        // The button's own hover follows the pointer inside the row.
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
            view->viewport()->update(option.rect);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CallHistoryRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && !index.data(CallHistoryListModel::IsHeaderRole).toBool()
        && buttonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(),
                           ui::plainToolTip(QStringLiteral("Llamar a ")
                                            + index.data(CallHistoryListModel::NumberRole).toString()),
                           view);
        return true;
    }
    // Anywhere else an earlier tip is taken down. Returning true without calling the base class
    // also keeps out a tooltip the model could supply itself.
    QToolTip::hideText();
    event->ignore();
    return true;
}
