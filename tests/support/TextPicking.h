#pragma once

#include "support/Pictures.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

// Picking painted text with the mouse as a user does: mouse events sent as
// the platform sends them, each at its own time (ms), so that clicks count
// as double or third clicks by their times and not by the test's pace; where
// a painted text shows a part of it; how much of a box is one colour.
namespace textpicking {

inline void send(QWidget *to, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                 quint64 time, Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent event(type, at, to->mapToGlobal(at), button, held, modifiers);
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
}

// Press at `from`, two moves and the release at `till`, 20 ms apart.
inline void drag(QWidget *to, QPointF from, QPointF till, quint64 time = 10'000)
{
    send(to, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, time);
    send(to, QEvent::MouseMove, (from + till) / 2, Qt::NoButton, Qt::LeftButton, time + 20);
    send(to, QEvent::MouseMove, till, Qt::NoButton, Qt::LeftButton, time + 40);
    send(to, QEvent::MouseButtonRelease, till, Qt::LeftButton, Qt::NoButton, time + 60);
}

// Where the first painted run holding `part` shows it, in `root`'s
// coordinates: the boundary before its first character and after its last,
// half an x-height above the baseline, and the part's box.
struct DrawnSpan {
    QPointF start;
    QPointF end;
    QRectF box;
};

inline std::optional<DrawnSpan> spanOf(QWidget &root, const QString &part)
{
    for (const pictures::DrawnText &t : pictures::drawnTexts(root)) {
        const qsizetype at = t.text.indexOf(part);
        if (at < 0 || t.text.isEmpty())
            continue;
        const QFontMetricsF fm(t.font);
        const qreal origin = t.ink.left() - fm.leftBearing(t.text.at(0));
        const qreal left = origin + fm.horizontalAdvance(t.text.left(at));
        const qreal right = origin + fm.horizontalAdvance(t.text.left(at + part.size()));
        const qreal y = t.baseline - fm.xHeight() / 2;
        return DrawnSpan{{left, y}, {right, y}, QRectF(left, t.baseline - fm.ascent(), right - left, fm.height())};
    }
    return std::nullopt;
}

// The share of pixels inside `box` (logical pixels, shrunk by a device pixel
// each side) that are exactly `colour`.
inline double shareOf(const QImage &image, QRectF box, const QColor &colour)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect r = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(1, 1, -1, -1)
        & image.rect();
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            hits += QColor(image.pixel(x, y)).rgb() == colour.rgb() ? 1 : 0;
    }
    return r.isEmpty() ? 0 : double(hits) / double(r.width() * r.height());
}

} // namespace textpicking
