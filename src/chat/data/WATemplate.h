#pragma once

#include "model/Decoding.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A WhatsApp message template as the backend forwards the provider's content
// rows ("sid", "friendly_name", "language", "variables", "types") with its own
// "_whatsapp_approval". Reading never fails on a field: each one that is
// missing or malformed takes its default; only a row that is not an object fails.
struct WATemplate {
    // The provider's content id. Absent when the row had none (or a blank one),
    // never empty: such a template has nothing to name it by when sent.
    std::optional<QString> id;
    // "friendly_name" with "_" as spaces; "Plantilla" without one.
    QString name;
    QString language;
    // The "twilio/text" body when that type is present, else the first type
    // that has a "body"; empty unless that body is text.
    QString body;
    // The keys of "variables", by their decimal value ("1", "2", "10"); a key
    // that is not a number counts as 0.
    QStringList variables;
    // A status other than "approved" (any case) holds the template back; a
    // missing or unreadable approval, or one without a status, does not.
    bool approved = true;

    // The backend's approval object; only its status matters.
    struct Approval {
        std::optional<QString> status;

        [[nodiscard]] static Decoded<Approval> fromJson(const QJsonValue &value);
    };

    [[nodiscard]] static Decoded<WATemplate> fromJson(const QJsonValue &value);

    // Whether the template can go out at all: a send needs its content id.
    bool hasContentId() const { return id.has_value(); }

    bool operator==(const WATemplate &) const = default;
};

// The reply of the template list: "success" required, "contents" optional;
// one row that is not an object fails the whole reply.
struct WATemplatesResponse {
    bool success = false;
    std::optional<QList<WATemplate>> contents;

    [[nodiscard]] static Decoded<WATemplatesResponse> fromJson(const QJsonValue &value);
};
