/*
 * Applies small edits to the state held between polls, then lets a delayed poll confirm them.
 * Events are routed by name, and a payload field that is missing or of the wrong type counts as
 * absent. Bursts of call events share one timer, which each new event restarts.
 */
#include "operator/OperatorService.h"

#include "api/WebSocketEvent.h"
#include "operator/OperatorSoftphone.h"

// Pushed events between two polls: do-not-disturb patched at once, an ended
// call dropped at once, and call events asking for one early refresh.

namespace {

// The value is not converted: an extension held as a number counts as absent.
std::optional<QString> textField(const std::optional<QMap<QString, AnyCodable>> &data, const QString &key)
{
    if (!data)
        return std::nullopt;
    const auto it = data->constFind(key);
    if (it == data->constEnd())
        return std::nullopt;
    if (const QString *text = std::get_if<QString>(&it->value))
        return *text;
    return std::nullopt;
}

std::optional<bool> boolField(const std::optional<QMap<QString, AnyCodable>> &data, const QString &key)
{
    if (!data)
        return std::nullopt;
    const auto it = data->constFind(key);
    if (it == data->constEnd())
        return std::nullopt;
    if (const bool *flag = std::get_if<bool>(&it->value))
        return *flag;
    return std::nullopt;
}

} // namespace

void OperatorService::handleSocketEvent(const WebSocketEvent &event)
{
    if (!m_polling)
        return;
    if (event.event == QLatin1String("presence.changed")) {
        applyPresenceChange(event);
        return;
    }
    if (event.event == QLatin1String("call.ended")) {
        // Without a payload the ended call is unknown, so only a poll can remove it.
        if (!event.data) {
            scheduleCoalescedRefresh();
            return;
        }
        if (const auto id = textField(event.data, QStringLiteral("id")))
            forgetCall(*id);
        // Handled apart from the id, as either field may be missing. Merging and call tracking
        // read these lamps, and one left busy could keep the extension shown as talking.
        if (const auto ext = textField(event.data, QStringLiteral("extension"))) {
            if (m_c.softphone)
                m_c.softphone->markBLFFree(*ext);
        }
        scheduleCoalescedRefresh();
        return;
    }
    if (event.event.startsWith(QLatin1String("call.")))
        scheduleCoalescedRefresh();
}

void OperatorService::applyPresenceChange(const WebSocketEvent &event)
{
    const auto number = textField(event.data, QStringLiteral("extension"));
    if (!number)
        return;
    // A missing flag counts as off.
    const bool dnd = boolField(event.data, QStringLiteral("dnd")).value_or(false);
    // The raw list is patched, not the merged one, because each remerge starts from raw and would
    // lose the change.
    m_rawExtensions = patchDND(m_rawExtensions, *number, dnd);
    remerge();
}

void OperatorService::forgetCall(const QString &id)
{
    if (m_callTracker.remove(id) > 0)
        publishLiveCalls();
}

void OperatorService::scheduleCoalescedRefresh()
{
    // Leaves before the cancel, so an already pending timer survives.
    if (m_backoff.holdsBack(clock().now()))
        return;
    m_coalesce.cancel();
    const quint64 seq = ++m_coalesceSeq;
    m_coalesce = clock().after(coalesceDelay, this, [this, seq] {
        // A callback overtaken by a newer event finds a higher number and stops: 7 does nothing
        // once 8 is scheduled. Polling is tested again because it may have stopped during the
        // delay.
        if (seq != m_coalesceSeq || !m_polling)
            return;
        refresh();
    });
}
