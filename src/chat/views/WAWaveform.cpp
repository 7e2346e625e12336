/*
 * Paints a voice note as a row of pseudo-random bars with a round knob at the playback position,
 * and turns a left click into a seek request. The setters store what to draw and schedule a
 * repaint if the value changed; paintEvent passes those fields to the static paint, which derives
 * the bars from the seed on each call. A mouse release reports a position through onSeek and
 * leaves m_progress alone, so the drawing follows once setProgress is called.
 */
#include "chat/views/WAWaveform.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

WAWaveform::WAWaveform(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(190, 24);
    setCursor(Qt::PointingHandCursor);
}

void WAWaveform::setSeed(const QString &seed)
{
    if (seed == m_seed)
        return;
    m_seed = seed;
    update();
}

void WAWaveform::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void WAWaveform::setColors(const QColor &played, const QColor &unplayed)
{
    if (played == m_played && unplayed == m_unplayed)
        return;
    m_played = played;
    m_unplayed = unplayed;
    update();
}

quint64 WAWaveform::seedHash(const QString &seed)
{
    quint64 hash = 14695981039346656037ull;
    for (const char32_t scalar : seed.toUcs4()) {
        hash ^= quint64(scalar);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::array<double, WAWaveform::barCount> WAWaveform::barHeights(const QString &seed)
{
    std::array<double, barCount> heights{};
    quint64 s = seedHash(seed);
    for (int i = 0; i < barCount; ++i) {
        // One step of a linear congruential generator; the unsigned product wraps modulo 2^64, so
        // the sequence is the same on every platform.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat quickly, so the noise, 0 to 0.999, is taken from
        // the high ones.
        const double noise = double((s >> 33) % 1000) / 1000.0;
        const double envelope = 0.55 + 0.45 * std::sin(std::numbers::pi * i / (barCount - 1));
        // The first bar has envelope 0.55: noise 0.5 gives 0.395, while noise 0.1 gives 0.175 and
        // is lifted to 0.18.
        heights[size_t(i)] = std::max(std::min(envelope * noise + 0.12, 1.0), 0.18);
    }
    return heights;
}

void WAWaveform::paint(QPainter &painter, const QRectF &rect, const QString &seed, double progress,
                       const QColor &played, const QColor &unplayed)
{
    const auto heights = barHeights(seed);
    // At 190 px this is (190 - 66) / 34, about 3.65 px a bar; below 117 px the 1.5 floor takes
    // over.
    const qreal w = std::max((rect.width() - gap * (barCount - 1)) / barCount, 1.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A capsule is a line of the bar's width with round caps: the stroker
    // draws it far faster than a filled rounded rectangle.
    QPen pen(unplayed, w, Qt::SolidLine, Qt::RoundCap);
    bool penPlayed = false;
    painter.setPen(pen);
    for (int i = 0; i < barCount; ++i) {
        // A bar is at least as tall as it is wide, so the line length h - w cannot turn negative.
        const qreal h = std::max(heights[size_t(i)] * rect.height(), w);
        const qreal x = rect.left() + i * (w + gap) + w / 2;
        const qreal cy = rect.center().y();
        if (isPlayed(i, progress) != penPlayed) {
            penPlayed = !penPlayed;
            pen.setColor(penPlayed ? played : unplayed);
            painter.setPen(pen);
        }
        painter.drawLine(QPointF(x, cy - (h - w) / 2), QPointF(x, cy + (h - w) / 2));
    }
    painter.setPen(Qt::NoPen);
    // The knob is centred on the progress but kept inside the rect: at 190 px its left edge runs
    // from 0 to 179.
    const qreal x = std::max(0.0, std::min(rect.width() * progress - knob / 2, rect.width() - knob));
    painter.setBrush(played);
    painter.drawEllipse(QRectF(rect.left() + x, rect.center().y() - knob / 2, knob, knob));
    painter.restore();
}

void WAWaveform::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_seed, m_progress, m_played, m_unplayed);
}

void WAWaveform::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onSeek)
        onSeek(event->position().x() / width());
    QWidget::mouseReleaseEvent(event);
}
