#pragma once

#include "chat/views/messages/WABubbleRow.h"
#include "chat/views/messages/WAMessageRows.h"

#include <QHash>
#include <QStyledItemDelegate>

// Paints every row of the message list from its kind: pills, the unread
// divider, bubbles (through WABubbleRow) and the empty end marker. A
// bubble's layout is worked out once per width and kept until its row
// changes, so scrolling only paints.
class WAMessageDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit WAMessageDelegate(QObject *parent = nullptr);

    // What every bubble is laid out with (its width included); a change forgets every layout.
    void setContext(const WABubbleRow::Context &context);
    const WABubbleRow::Context &context() const { return m_context; }
    void setCellPainters(WABubbleRow::Paint painters) { m_painters = std::move(painters); }

    // The bubble's layout at the current width, from the cache when there.
    const WABubbleRow::Layout &bubbleLayout(const WAMessageRow &row) const;
    qreal rowHeight(const WAMessageRow &row) const;
    void forget(const QString &id) { m_layouts.remove(id); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paintRow(QPainter &painter, const QRectF &rect, const WAMessageRow &row,
                  const std::optional<WABubbleRow::Selection> &selection = std::nullopt) const;

    static constexpr qreal endMarkerHeight = 10;
    static constexpr qreal systemPillMaxWidth = 520;
    static constexpr qreal businessPillMaxWidth = 460;

private:
    WABubbleRow::Context m_context;
    WABubbleRow::Paint m_painters;
    mutable QHash<QString, WABubbleRow::Layout> m_layouts;
};
