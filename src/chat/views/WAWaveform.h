#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QPainter;

// The bars of a voice note: a pseudo-random shape drawn from the note's key,
// so one note always looks the same, filled up to the playback progress.
// Clicking or releasing a drag calls `onSeek` with x / width.
class WAWaveform final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barCount = 34;
    static constexpr qreal gap = 2;
    static constexpr qreal knob = 11;

    explicit WAWaveform(QWidget *parent = nullptr);

    void setSeed(const QString &seed);
    void setProgress(double progress);
    void setColors(const QColor &played, const QColor &unplayed);
    // Called with the release point's fraction of the width (may lie outside 0…1).
    std::function<void(double)> onSeek;

    QString seed() const { return m_seed; }
    double progress() const { return m_progress; }
    QColor played() const { return m_played; }
    QColor unplayed() const { return m_unplayed; }

    // 64-bit FNV-1a over the seed's Unicode scalar values.
    static quint64 seedHash(const QString &seed);
    // Height fractions 0.18…1 of the 34 bars, recomputed on every call.
    static std::array<double, barCount> barHeights(const QString &seed);
    // Bar `bar` is drawn in the played colour.
    static bool isPlayed(int bar, double progress) { return double(bar) / barCount < progress; }
    // Draws the bars and the knob into `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QString &seed, double progress,
                      const QColor &played, const QColor &unplayed);

    QSize sizeHint() const override { return {190, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_seed;
    double m_progress = 0;
    QColor m_played;
    QColor m_unplayed;
};
