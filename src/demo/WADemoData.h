#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

class APIEndpoint;

// The simulated conversation backend that answers the chat endpoints in demo mode.
class WADemoData final {
public:
    static WADemoData &shared();

    // The bytes a backend would send for the request, or nothing for an
    // endpoint this backend does not serve. Safe from any thread.
    std::optional<QByteArray> handleDemoRequest(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body);

private:
    WADemoData() = default;
};
