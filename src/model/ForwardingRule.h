#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

enum class ForwardingType { always, busy, noAnswer, unavailable };

QString rawValue(ForwardingType type);
// Exact raw text only ("no_answer", not "noAnswer" or "NO_ANSWER").
std::optional<ForwardingType> forwardingTypeFromRawValue(const QString &raw);
// always, busy, noAnswer, unavailable: the editor's default rules follow it.
const QList<ForwardingType> &allForwardingTypes();

// One call-forwarding rule of an extension. Read strictly, except that
// "enabled" is also read from an integer (0 is off).
struct ForwardingRule {
    std::optional<qint64> id;
    ForwardingType type = ForwardingType::always;
    QString destination;
    std::optional<QString> destinationName;
    bool enabled = false;
    std::optional<qint64> timeout; // seconds

    [[nodiscard]] static Decoded<ForwardingRule> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const ForwardingRule &) const = default;
};
