#include "demo/OperatorDemoData.h"

#include "api/APIEndpoint.h"

std::optional<QByteArray> OperatorDemoData::handleDemoRequest(const APIEndpoint &endpoint,
                                                              const std::optional<QJsonObject> &body)
{
    Q_UNUSED(endpoint);
    Q_UNUSED(body);
    return std::nullopt;
}
