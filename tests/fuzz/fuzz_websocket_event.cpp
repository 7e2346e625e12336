// Events pushed over the WebSocket channel: a frame's text is parsed and read
// as an event; any bytes are refused or read, and an event writes back and
// reads the same (integers stay exact, decimals stay decimals).
#include "FuzzInput.h"

#include "api/WebSocketEvent.h"

#include <QVariant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        const auto event = WebSocketEvent::fromJson(v);
        if (!event) {
            FUZZ_CHECK(!event.error().description().isEmpty());
            return;
        }
        // A whole number within 64 bits is read as that exact integer.
        const QJsonObject data = v.toObject().value(QStringLiteral("data")).toObject();
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (it.value().toVariant().typeId() == QMetaType::LongLong)
                FUZZ_CHECK(event->data->value(it.key()).value == AnyCodable{it.value().toInteger()}.value);
        }
        const auto again = WebSocketEvent::fromJson(event->toJson());
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *event);
        // And through the text of a frame, as the channel carries it.
        const QByteArray frame = QJsonDocument(event->toJson()).toJson(QJsonDocument::Compact);
        const auto fromFrame = WebSocketEvent::fromJson(QJsonDocument::fromJson(frame).object());
        FUZZ_CHECK(fromFrame.has_value() && *fromFrame == *event);
    });
    return 0;
}
