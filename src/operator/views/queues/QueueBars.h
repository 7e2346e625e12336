#pragma once

#include "operator/OperatorLayout.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// The service level of a queue against the operator's target: a bar in
// three bands (on target, up to 10 points under, further under) with a
// marker at the target.
class SLABar final : public QWidget {
    Q_OBJECT

public:
    SLABar(double sla, const OperatorAlertSettings &alerts, QWidget *parent = nullptr);
    void set(double sla, const OperatorAlertSettings &alerts);

    // 0 at or above the target, 1 within 10 points under it, else 2.
    static int band(double sla, int targetPercent);
    static QColor bandColor(int band);
    // Empty for band 0.
    static QString bandSymbol(int band);
    // The value as shown: truncated toward zero, then "%".
    static QString valueText(double sla);
    // Width of the fill on a bar `width` wide (nothing at or below zero, full from 100 on).
    static qreal fillWidth(double sla, qreal width);

    double sla() const { return m_sla; }
    int targetPercent() const { return m_target; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_sla = 0;
    int m_target = 85;
};

// A queue's agents as one proportional bar (free, busy, paused) and a legend.
class AgentsBar final : public QWidget {
    Q_OBJECT

public:
    AgentsBar(qint64 available, qint64 busy, qint64 paused, QWidget *parent = nullptr);
    void set(qint64 available, qint64 busy, qint64 paused);

    struct Segment {
        QColor color;
        qreal width = 0;
    };
    // The coloured parts on a bar `width` wide, in order; none when all are zero.
    static QList<Segment> segments(qint64 available, qint64 busy, qint64 paused, qreal width);
    // "1 libre", "2 ocupados", "3 en pausa".
    static QStringList legend(qint64 available, qint64 busy, qint64 paused);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_available = 0;
    qint64 m_busy = 0;
    qint64 m_paused = 0;
};

// In place of a queue's figures when the PBX sends no statistics for it.
class NoQueueStatsNote final : public QWidget {
    Q_OBJECT

public:
    explicit NoQueueStatsNote(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
