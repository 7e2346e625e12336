#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

class APIEndpoint;

// The simulated PBX that answers the operator endpoints in demo mode.
class OperatorDemoData final {
public:
    OperatorDemoData() = delete;

    // The bytes a backend would send for the request, or nothing for an
    // endpoint the simulated PBX does not serve. Safe from any thread.
    static std::optional<QByteArray> handleDemoRequest(const APIEndpoint &endpoint,
                                                       const std::optional<QJsonObject> &body);
};
