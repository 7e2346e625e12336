#pragma once

#include "ui/Metrics.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>

// Paints one activity log row: time, source and level badges, and the
// message cut after its third line with the part of it the mouse selected;
// warning and error rows are tinted and the row under the pointer is
// highlighted.
class ActivityLogDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int timeWidth = 96;
    static constexpr int levelWidth = 66;
    static constexpr int spacing = ui::Space::s8;
    static constexpr int padX = ui::Space::s8;
    static constexpr int padY = ui::Space::s4;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The message as shown: at most three lines at this width.
    static QString visibleMessage(const QString &message, int width);
    static int messageX();
    // Where the message is drawn in a row: its first line's top left and
    // the width it wraps at.
    static QRectF messageRect(const QRect &row);
    // The source column: room for the longest source the application logs
    // under ("PROVISION") in the badge font; a longer one is cut to fit.
    static int sourceWidth();
    // A badge's size for `text`.
    static QSizeF badgeSize(const QString &text);

private:
    mutable QHash<QUuid, int> m_heights;
    mutable int m_cachedWidth = -1;

    static void paintBadge(QPainter &p, const QString &text, const QColor &color, QPointF topLeft,
                           qreal maxWidth);
};
