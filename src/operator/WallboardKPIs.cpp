/*
 * Turns the panel's state into the list of headline figures for the wallboard. kpis() counts free
 * and talking extensions in one pass, then hands those counts to one of two builders: queueSet()
 * when at least one queue reports statistics, extensionSet() otherwise. Both builders make their
 * entries through figure() and take the look of the longest wait from levelLook(), so a level has
 * the same symbol and colour in either set. Nothing is kept between calls; the result depends on
 * the inputs and the instant passed in.
 */
#include "operator/WallboardKPIs.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace {

// Plain digits without group separators, whatever the locale.
QString number(qint64 n) { return QString::number(n); }

// Titles go through UTF-8 because they may hold accented letters; ids and icon names are plain
// ASCII. Callers whose symbol depends on a level pass an empty icon and set it afterwards.
WallboardKPI figure(const char *id, const char *title, QString value, const char *icon, const QColor &color,
                    std::optional<QString> detail = std::nullopt)
{
    WallboardKPI k;
    k.id = QString::fromLatin1(id);
    k.title = QString::fromUtf8(title);
    k.value = std::move(value);
    k.icon = QString::fromLatin1(icon);
    k.color = color;
    k.detail = std::move(detail);
    return k;
}

QList<WallboardKPI> extensionSet(const WallboardKPIInputs &in, const QDateTime &now, qint64 free, qint64 talking)
{
    qint64 ringing = 0;
    const TrayItem *first = nullptr;
    for (const TrayItem &item : in.tray) {
        if (!item.isRinging())
            continue;
        // The count does not depend on the order of the tray, but this does: the first ringing
        // item is taken as the longest-ringing one.
        if (!first)
            first = &item;
        ++ringing;
    }
    std::optional<QDateTime> start = first ? first->call.startedAt : std::nullopt;
    // Whole seconds, truncated toward zero (msecs keep a start a fraction of
    // a second in the future at 0).
    const qint64 elapsed = start ? start->msecsTo(now) / 1000 : 0;
    // The critical limit is tested first, since a wait past it is also past the warning limit.
    // With limits of 10 and 20 seconds, 9 gives level 0, 10 gives level 1 and 20 gives level 2.
    const int level = elapsed >= in.alerts.ringCriticalSeconds ? 2 : elapsed >= in.alerts.ringWarnSeconds ? 1 : 0;
    const wallboard::LevelLook look = wallboard::levelLook(level);

    WallboardKPI longest = figure("longest", "Mayor espera", formatCallDuration(elapsed), "", look.color);
    longest.icon = look.icon;
    // Unset when nothing rings or the start is unknown; the figure then shows its fixed value,
    // worked out from 0 seconds. The colour is that of `now` and does not follow the running clock
    // by itself.
    longest.clockStart = start;
    return {
        figure("ringing", "Sonando", number(ringing), "bell.fill",
               ringing > 0 ? ui::Color::alert() : ui::Color::success()),
        longest,
        figure("free", "Libres", number(free), "checkmark.circle.fill", ui::Color::success()),
        figure("talking", "Hablando", number(talking), "phone.fill", ui::Color::alert()),
        figure("parked", "Aparcadas", number(in.parkedCount), "parkingsign.circle.fill", ui::Color::sky()),
    };
}

// Needs a non-empty `q`, because `top` is read after the loop without a null test; kpis() sees to
// that.
QList<WallboardKPI> queueSet(const WallboardKPIInputs &in, const QList<const QueueStatus *> &q, qint64 free,
                             qint64 talking)
{
    const OperatorAlertSettings &a = in.alerts;
    qint64 waiting = 0;
    qint64 busyQueues = 0;
    const QueueStatus *top = nullptr;
    qint64 answered = 0;
    qint64 abandoned = 0;
    double slaSum = 0;
    double weightSum = 0;
    for (const QueueStatus *queue : q) {
        waiting += queue->waiting;
        if (queue->waiting > 0)
            ++busyQueues;
        // The first of equal longest waits stays on top.
        if (!top || queue->longestWaitSeconds > top->longestWaitSeconds)
            top = queue;
        answered += queue->answeredToday.value_or(0);
        abandoned += queue->abandonedToday.value_or(0);
        if (queue->slaPercent) {
            // Each queue's service level weighs as much as the calls it answered, with a least
            // weight of 1 so that a queue with none still counts. 90% over 30 calls and 50% over
            // 10 give (2700 + 500) / 40 = 80%.
            const double w = queue->answeredToday && *queue->answeredToday >= 2 ? double(*queue->answeredToday) : 1.0;
            slaSum += *queue->slaPercent * w;
            weightSum += w;
        }
    }
    const qint64 longestWait = top->longestWaitSeconds;
    int level = 0;
    // A longest wait raises the level only while someone is waiting in that queue. With a limit of
    // 60 seconds, 30 gives level 1 and 60 gives level 2.
    if (top->waiting > 0) {
        if (top->longestWaitSeconds >= a.queueAlertWaitSeconds)
            level = 2;
        else if (top->longestWaitSeconds >= a.queueAlertWaitSeconds / 2)
            level = 1;
    }
    const wallboard::LevelLook look = wallboard::levelLook(level);
    const qint64 total = answered + abandoned;
    // A day without calls gives 0 instead of a division by zero. The colour below uses the rounded
    // figure: 21 abandoned of 200 is 10.5%, rounds to 11 and turns to the alert colour.
    const qint64 percent = total > 0 ? qint64(std::round(double(abandoned) / double(total) * 100.0)) : 0;

    // Zero waiting is tested before the limit, so an empty board stays green even with a limit of
    // 0.
    QColor waitColor = ui::Color::warning();
    if (waiting == 0)
        waitColor = ui::Color::success();
    else if (waiting >= a.queueAlertWaitingCalls)
        waitColor = ui::Color::alert();
    const QString where = QStringLiteral("en ") + number(busyQueues)
        + (busyQueues == 1 ? QStringLiteral(" cola") : QStringLiteral(" colas"));

    WallboardKPI longest = figure("longest", "Mayor espera", formatCallDuration(longestWait), "", look.color,
                                  top->waiting > 0 ? top->name : QStringLiteral("—"));
    longest.icon = look.icon;
    QList<WallboardKPI> out{
        figure("wait", "En espera", number(waiting), "person.badge.clock.fill", waitColor, where),
        longest,
        figure("free", "Agentes libres", number(free), "checkmark.circle.fill", ui::Color::success(),
               number(talking) + QStringLiteral(" hablando")),
        figure("answered", "Atendidas hoy", number(answered), "phone.arrow.down.left.fill", ui::Color::accent()),
        figure("abandoned", "Abandonadas hoy", number(abandoned), "phone.down.fill",
               percent >= 11 ? ui::Color::alert() : ui::Color::warning(),
               number(percent) + QStringLiteral("% del total")),
    };
    // Without a queue that reports a service level the set has five figures and this sixth is left
    // out.
    if (weightSum > 0) {
        const double sla = slaSum / weightSum;
        const double target = double(a.slaTargetPercent);
        // The bands compare the unrounded average. With a target of 80, 80 and above is success,
        // 70 up to 80 is a warning and below 70 is an alert.
        wallboard::LevelLook slaLook{QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert()};
        if (sla >= target)
            slaLook = {QStringLiteral("checkmark.seal.fill"), ui::Color::success()};
        else if (sla >= target - 10)
            slaLook = {QStringLiteral("clock.badge.exclamationmark"), ui::Color::warning()};
        WallboardKPI k = figure("sla", "Nivel de servicio", number(qint64(std::round(sla))) + QStringLiteral("%"), "",
                                slaLook.color, QStringLiteral("objetivo ") + number(a.slaTargetPercent) + QStringLiteral("%"));
        k.icon = slaLook.icon;
        out.append(k);
    }
    return out;
}

} // namespace

namespace wallboard {

QList<WallboardKPI> kpis(const WallboardKPIInputs &in, const QDateTime &now)
{
    qint64 free = 0;
    qint64 talking = 0;
    for (const OperatorExtensionDTO &e : in.users) {
        // A line can still be marked available while one of its calls rings; it is not counted as
        // free then.
        const bool callRings = std::any_of(e.calls.cbegin(), e.calls.cend(),
                                           [](const LiveCall &c) { return c.state == LiveCallState::ringing; });
        if (!e.dnd && e.presence == PresenceState::available && !callRings)
            ++free;
        if (e.presence == PresenceState::talking || e.presence == PresenceState::held)
            ++talking;
    }
    // The pointers lead into in.queues, which stays unchanged for the length of this call, so no
    // queue is copied.
    QList<const QueueStatus *> withStats;
    for (const QueueStatus &queue : in.queues) {
        if (queue.hasStats())
            withStats.append(&queue);
    }
    if (withStats.isEmpty())
        return extensionSet(in, now, free, talking);
    return queueSet(in, withStats, free, talking);
}

LevelLook levelLook(int level)
{
    switch (level) {
    case 2:
        return {QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert()};
    case 1:
        return {QStringLiteral("clock.badge.exclamationmark"), ui::Color::warning()};
    // Level 0 and values outside the range get the calm look.
    default:
        return {QStringLiteral("clock"), ui::Color::success()};
    }
}

double scaleFor(double width)
{
    // A width of 0 still gives 0.85, so sizes multiplied by the factor do not collapse. Between
    // the limits it is proportional: 1320 gives 1.2.
    return std::min(1.6, std::max(0.85, width / 1100.0));
}

} // namespace wallboard
