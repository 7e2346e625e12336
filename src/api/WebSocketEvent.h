#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

// A free-form value of a pushed event: an integer, a decimal, a text or a
// flag; anything else (null, lists, objects) reads as the empty text.
struct AnyCodable {
    std::variant<qint64, double, QString, bool> value = QString();

    static AnyCodable fromJson(const QJsonValue &json);
    QJsonValue toJson() const;

    bool operator==(const AnyCodable &) const = default;
};

// The wire record of an event pushed over the WebSocket channel.
struct WebSocketEvent {
    QString event;
    std::optional<QMap<QString, AnyCodable>> data;

    [[nodiscard]] static Decoded<WebSocketEvent> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;

    bool operator==(const WebSocketEvent &) const = default;
};
