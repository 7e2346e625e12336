#pragma once

#include "model/Conversation.h"

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>

#include <optional>

class QPainter;

// What one row of the inbox shows; the list decides every flag. The
// pointer's row is the delegate's business, not the row's: a mouse move
// repaints two rows and leaves the model alone.
struct WAChatRowData {
    Conversation conversation;
    QString name;
    bool unread = false;
    bool pinned = false;
    bool muted = false;
    bool mine = false;
    bool selected = false;
};

// How a row is drawn beyond its data: under the pointer, or selected in a
// list that has the keys.
struct WAChatRowPaintState {
    bool hovered = false;
    bool focused = false;
};

// One conversation of the inbox list, painted: avatar, name and time, the
// last message's preview, who handles it, and the marks with the menu button.
class WAChatRow final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Where the row's data comes from (the list's model) and what "today" is.
    WAChatRow(std::function<const WAChatRowData *(const QModelIndex &)> rowAt, std::function<QDateTime()> now,
              QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The conversation under the pointer; the list repaints the rows it leaves and enters.
    std::optional<qint64> hoveredId() const { return m_hovered; }
    void setHoveredId(std::optional<qint64> id) { m_hovered = id; }
    // The menu button shows on the selected row and the pointer's.
    bool showsMenu(const WAChatRowData &row) const { return row.selected || m_hovered == row.conversation.id; }

    // The same drawing without a view (pictures, tests).
    static void paintRow(QPainter &painter, const QRect &rect, const WAChatRowData &row, const QDateTime &now,
                         WAChatRowPaintState state = {});
    // A row is as tall as its lines need, at least the least height: the
    // handler mark is a third line only where there is one.
    static int rowHeight(const WAChatRowData &row);
    // The height of the tallest row (one with a handler mark and a badge).
    static int rowHeight();
    // The menu button's square within a row's rectangle.
    static QRect menuButtonRect(const QRect &rowRect, const WAChatRowData &row);
    // Where the list's rows that are no conversation (its head and foot)
    // get their size.
    void setExtraSize(std::function<QSize(const QModelIndex &)> size) { m_extraSize = std::move(size); }
    // The handler mark's text, and whether there is one.
    static std::optional<QString> handlerText(const WAChatRowData &row);
    // The unread badge's text: empty for a hand-marked dot, "99+" above 99.
    static QString badgeText(qint64 unreadCount);

private:
    std::function<const WAChatRowData *(const QModelIndex &)> m_rowAt;
    std::function<QDateTime()> m_now;
    std::function<QSize(const QModelIndex &)> m_extraSize;
    std::optional<qint64> m_hovered;
};
