#include "demo/WADemoData.h"

#include "api/APIEndpoint.h"

WADemoData &WADemoData::shared()
{
    static WADemoData instance;
    return instance;
}

std::optional<QByteArray> WADemoData::handleDemoRequest(const APIEndpoint &endpoint,
                                                        const std::optional<QJsonObject> &body)
{
    Q_UNUSED(endpoint);
    Q_UNUSED(body);
    return std::nullopt;
}
