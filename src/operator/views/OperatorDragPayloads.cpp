#include "operator/views/OperatorDragPayloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace {

QMimeData *wrap(QLatin1StringView type, const QJsonObject &o)
{
    auto *data = new QMimeData;
    data->setData(QString(type), QJsonDocument(o).toJson(QJsonDocument::Compact));
    return data;
}

// The payload's object when every key holds a string.
std::optional<QJsonObject> unwrap(const QMimeData &data, QLatin1StringView type, std::initializer_list<const char *> keys)
{
    if (!data.hasFormat(QString(type)))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(data.data(QString(type)));
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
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

} // namespace

QMimeData *DraggableCall::toMimeData() const
{
    return wrap(mimeType, {{QStringLiteral("callId"), callId},
                           {QStringLiteral("fromNumber"), fromNumber},
                           {QStringLiteral("fromName"), fromName},
                           {QStringLiteral("peerName"), peerName}});
}

std::optional<DraggableCall> DraggableCall::fromMimeData(const QMimeData &data)
{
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
    return DraggableParked{text(*o, "parkId"), text(*o, "lot"), text(*o, "peerName")};
}
