#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// The three notices the list paints between bubbles. Each is a height for a
// width and a drawing into a row's rectangle; none holds state.

// The day heading: a white capsule with the day's title.
struct WADatePill {
    static constexpr qreal rowPadding = 6;
    static QSizeF pillSize(const QString &text);
    static qreal rowHeight() { return pillSize(QStringLiteral("Hoy")).height() + 2 * rowPadding; }
    // The capsule centred at the top of `row` (below its padding).
    static void paint(QPainter &painter, const QRectF &row, const QString &text);
    static void paintPill(QPainter &painter, const QRectF &pill, const QString &text);
};

// A centred notice on the pale yellow ground, 30 px from each side at least.
struct WASystemPill {
    static constexpr qreal sideRoom = 30;
    // `maxWidth`: the widest the pill may be; `above` and `below`: the room around it.
    static qreal rowHeight(const QString &text, const QString &icon, qreal width, qreal maxWidth, qreal above,
                           qreal below);
    static QRectF pillRect(const QString &text, const QString &icon, const QRectF &row, qreal maxWidth, qreal above);
    static void paint(QPainter &painter, const QRectF &row, const QString &text, const QString &icon,
                      qreal maxWidth, qreal above);
};

// The band over the first unread message, reaching the list's edges.
struct WAUnreadDivider {
    static qreal rowHeight();
    static void paint(QPainter &painter, const QRectF &row, qint64 count);
};
