/*
 * Turns a start and a list of offsets in seconds into the moments a view must be redrawn;
 * nextRefresh() picks its answer from the list schedule() builds.
 */
#include "operator/views/cards/ThresholdTimeline.h"

#include <algorithm>

QList<QDateTime> ThresholdTimeline::schedule(const std::optional<QDateTime> &start, const QList<qint64> &seconds,
                                             const QDateTime &now)
{
    if (!start || !start->isValid())
        return {};
    QList<QDateTime> thresholds;
    for (qint64 s : seconds) {
        const QDateTime at = start->addSecs(s);
        if (at > now)
            thresholds.append(at);
    }
    if (thresholds.isEmpty())
        return {};
    // The offsets may come in any order, and last() below must be the latest. Offsets 60 and 30
    // seen at second 40 give now, second 60 and second 3660.
    std::stable_sort(thresholds.begin(), thresholds.end());
    QList<QDateTime> out;
    out.reserve(thresholds.size() + 2);
    out.append(now);
    out.append(thresholds);
    out.append(thresholds.last().addSecs(3600));
    return out;
}

std::optional<QDateTime> ThresholdTimeline::nextRefresh(const std::optional<QDateTime> &start,
                                                        const QList<qint64> &seconds, const QDateTime &now)
{
    const QList<QDateTime> dates = schedule(start, seconds, now);
    for (const QDateTime &d : dates) {
        // The first entry is now itself, so it is passed over.
        if (d > now)
            return d;
    }
    return std::nullopt;
}
