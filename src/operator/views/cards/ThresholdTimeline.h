#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// When content tied to moments after a start (ring thresholds) has to be
// drawn again: at now, at each threshold still ahead, and one hour after the
// last; nothing once every threshold has passed.
namespace ThresholdTimeline {

// The dates the content is rebuilt at, earliest first; empty when no
// threshold lies strictly after `now` (or there is no start).
QList<QDateTime> schedule(const std::optional<QDateTime> &start, const QList<qint64> &seconds, const QDateTime &now);
// The first date of the schedule after `now`, if any.
std::optional<QDateTime> nextRefresh(const std::optional<QDateTime> &start, const QList<qint64> &seconds,
                                     const QDateTime &now);

} // namespace ThresholdTimeline
