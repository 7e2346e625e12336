/*
 * Carries calls, parked calls and groups through a drag as JSON, and turns a drop on an extension
 * into a request to the console. Each toMimeData() goes through wrap(), which adds the origin
 * token, and each fromMimeData() through unwrap(), which demands that token and the expected keys.
 * The two accept tests look at format and token alone, while acceptOperatorDrop() reads the whole
 * payload before it asks the console.
 */
#include "operator/views/OperatorDragPayloads.h"

#include "operator/OperatorConsole.h"

#include <QDrag>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

namespace {

const QString originKey = QStringLiteral("origin");

QMimeData *wrap(QLatin1StringView type, QJsonObject o)
{
    o.insert(originKey, operatordrag::originToken());
    auto *data = new QMimeData;
    data->setData(QString(type), QJsonDocument(o).toJson(QJsonDocument::Compact));
    return data;
}

// The payload's object when every key holds a string and it was made here.
std::optional<QJsonObject> unwrap(const QMimeData &data, QLatin1StringView type, std::initializer_list<const char *> keys)
{
    if (!data.hasFormat(QString(type)))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(data.data(QString(type)));
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(originKey).toString() != operatordrag::originToken())
        return std::nullopt;
    // A missing key reads as undefined and fails here like a number would; an empty string passes,
    // so a call without a name still reads.
    for (const char *key : keys) {
        if (!o.value(QLatin1StringView(key)).isString())
            return std::nullopt;
    }
    return o;
}

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1StringView(key)).toString();
}

// Leaves the payload's own fields unchecked, so a true here does not promise that fromMimeData()
// will succeed.
bool hasOwnPayload(const QMimeData &data, QLatin1StringView type)
{
    if (!data.hasFormat(QString(type)))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(data.data(QString(type)));
    return doc.isObject() && doc.object().value(originKey).toString() == operatordrag::originToken();
}

} // namespace

namespace operatordrag {

QString originToken()
{
    // Made on first use and then kept for the life of the process; a token that changed would stop
    // payloads already being dragged from reading. The 16 bytes are filled as four 32-bit numbers
    // and become 32 hex digits.
    static const QString token = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        return QString::fromLatin1(bytes.toHex());
    }();
    return token;
}

bool fromThisProcess(const QMimeData &data)
{
    return hasOwnPayload(data, DraggableCall::mimeType) || hasOwnPayload(data, DraggableParked::mimeType) ||
           hasOwnPayload(data, DraggableGroup::mimeType);
}

bool extensionTargetAccepts(const QMimeData &data)
{
    return hasOwnPayload(data, DraggableCall::mimeType) || hasOwnPayload(data, DraggableParked::mimeType);
}

void exec(QWidget *source, QMimeData *data, QPoint hotSpot)
{
    // The drag object takes the mime data and Qt disposes of the drag itself, so neither is
    // deleted here.
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    drag->setPixmap(source->grab());
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

} // namespace operatordrag

QMimeData *DraggableCall::toMimeData() const
{
    return wrap(mimeType, {{QStringLiteral("callId"), callId},
                           {QStringLiteral("fromNumber"), fromNumber},
                           {QStringLiteral("fromName"), fromName},
                           {QStringLiteral("peerName"), peerName}});
}

std::optional<DraggableCall> DraggableCall::fromMimeData(const QMimeData &data)
{
    // These keys have to match the ones toMimeData() writes, letter for letter: a key renamed on
    // one side makes every call payload read as nothing.
    const auto o = unwrap(data, mimeType, {"callId", "fromNumber", "fromName", "peerName"});
    if (!o)
        return std::nullopt;
    return DraggableCall{text(*o, "callId"), text(*o, "fromNumber"), text(*o, "fromName"), text(*o, "peerName")};
}

QMimeData *DraggableParked::toMimeData() const
{
    return wrap(mimeType, {{QStringLiteral("parkId"), parkId}, {QStringLiteral("lot"), lot},
                           {QStringLiteral("peerName"), peerName}});
}

std::optional<DraggableParked> DraggableParked::fromMimeData(const QMimeData &data)
{
    const auto o = unwrap(data, mimeType, {"parkId", "lot", "peerName"});
    if (!o)
        return std::nullopt;
    // Aggregate initialisation goes by position, so the values follow the order in which the
    // struct declares its members.
    return DraggableParked{text(*o, "parkId"), text(*o, "lot"), text(*o, "peerName")};
}

QMimeData *DraggableGroup::toMimeData() const
{
    return wrap(mimeType, {{QStringLiteral("key"), key}});
}

std::optional<DraggableGroup> DraggableGroup::fromMimeData(const QMimeData &data)
{
    const auto o = unwrap(data, mimeType, {"key"});
    if (!o)
        return std::nullopt;
    return DraggableGroup{text(*o, "key")};
}

bool acceptOperatorDrop(const QMimeData &data, const QString &number, OperatorConsole &console)
{
    // A call wins over a parked call when both travel together.
    if (data.hasFormat(QString(DraggableCall::mimeType))) {
        const auto call = DraggableCall::fromMimeData(data);
        // A call dropped on the number it came from counts as taken, but no transfer is asked for.
        if (call && call->fromNumber != number) {
            // The lambda holds copies of the call and the number, because the mime data belongs to
            // the drag and may be gone when it runs. The console is the timer's context and is
            // also held by QPointer, so nothing is called once it is destroyed.
            QTimer::singleShot(0, &console, [c = QPointer(&console), call = *call, number] {
                if (c)
                    c->transfer(call.callId, number, false);
            });
        }
        return true;
    }
    if (data.hasFormat(QString(DraggableParked::mimeType))) {
        const auto parked = DraggableParked::fromMimeData(data);
        if (parked) {
            QTimer::singleShot(0, &console, [c = QPointer(&console), parked = *parked, number] {
                if (c)
                    c->retrieveParked(parked.parkId, number);
            });
        }
        return true;
    }
    return false;
}
