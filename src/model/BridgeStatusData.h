#pragma once

#include "model/Decoding.h"
#include "model/ForwardingRule.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The bridge's status of one extension. Read leniently: no member can make
// it fail, each takes its own fallback.
struct BridgeStatusData {
    QString extensionNumber;
    QString extensionName;
    qint64 _dnd = 0; // as sent: true is 1, "1" is 1, 2 stays 2
    QList<ForwardingRule> rules; // empty when any one rule is bad
    std::optional<QString> terminalWarning;

    // Unlike the terminal settings, any non-zero value means on.
    bool isDndOn() const { return _dnd != 0; }

    [[nodiscard]] static Decoded<BridgeStatusData> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const BridgeStatusData &) const = default;
};
