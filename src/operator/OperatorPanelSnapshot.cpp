/*
 * Turns the panel endpoint's JSON into three lists and back, keeping what can be read and adding
 * each unreadable element to one shared count.
 */
#include "operator/OperatorPanelSnapshot.h"

#include <QJsonArray>

namespace {

// Every element that reads; one that does not is skipped and counted, so a
// single odd entry never blanks the whole panel.
template <typename T>
QList<T> readableElements(const QJsonValue &value, int &skipped)
{
    QList<T> out;
    // A missing key or a value of another kind gives an empty list and adds nothing to the count.
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &item : array) {
        auto decoded = T::fromJson(item);
        if (!decoded) {
            ++skipped;
            continue;
        }
        out.append(std::move(*decoded));
    }
    return out;
}

} // namespace

Decoded<OperatorPanelSnapshot> OperatorPanelSnapshot::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("el panel no es un objeto")});
    const QJsonObject o = value.toObject();
    OperatorPanelSnapshot snapshot;
    // The three calls add to the same counter: two bad extensions and one bad queue leave
    // skippedElements at 3.
    snapshot.extensions = readableElements<OperatorExtensionDTO>(o.value(QLatin1StringView("extensions")),
                                                                 snapshot.skippedElements);
    snapshot.parked = readableElements<ParkedCall>(o.value(QLatin1StringView("parked")), snapshot.skippedElements);
    snapshot.queues = readableElements<QueueStatus>(o.value(QLatin1StringView("queues")), snapshot.skippedElements);
    return snapshot;
}

// The skip count is not written although the defaulted comparison includes it, so a snapshot with
// skips differs from one read back cleanly from its own JSON.
QJsonObject OperatorPanelSnapshot::toJson(DateWriter writeDate) const
{
    QJsonArray exts, parkedList, queueList;
    for (const auto &e : extensions)
        exts.append(e.toJson(writeDate));
    for (const auto &p : parked)
        parkedList.append(p.toJson(writeDate));
    for (const auto &q : queues)
        queueList.append(q.toJson());
    return QJsonObject{{QStringLiteral("extensions"), exts},
                       {QStringLiteral("parked"), parkedList},
                       {QStringLiteral("queues"), queueList}};
}
