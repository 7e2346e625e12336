// Replies of the pairing and provisioning endpoints (request_code, poll_code,
// sync_config, refresh_token), read strictly from the raw body: any bytes are
// refused with an error or decoded, and what decodes writes back and reads
// the same.
#include "FuzzInput.h"

#include "session/CodeRequestResponse.h"
#include "session/ProvisionResponse.h"
#include "session/TokenRefreshResponse.h"

namespace {

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

template <typename T>
void roundTrip(const QByteArray &body)
{
    const auto decoded = T::decode(body);
    if (!decoded) {
        FUZZ_CHECK(!decoded.error().description().isEmpty());
        return;
    }
    const auto again = T::decode(bytesOf(decoded->toJson()));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    roundTrip<CodeRequestResponse>(body);
    roundTrip<TokenRefreshResponse>(body);
    roundTrip<ProvisionResponse>(body);
    if (const auto reply = ProvisionResponse::decode(body))
        (void)reply->saysRevoked();

    // The nested parts on their own, as they sit one level down.
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        if (const auto sip = ProvisionSIPConfig::fromJson(v))
            FUZZ_CHECK(ProvisionSIPConfig::fromJson(sip->toJson()).value() == *sip);
        if (const auto server = ProvisionServerConfig::fromJson(v))
            FUZZ_CHECK(ProvisionServerConfig::fromJson(server->toJson()).value() == *server);
        if (const auto tenant = ProvisionTenantConfig::fromJson(v))
            FUZZ_CHECK(ProvisionTenantConfig::fromJson(tenant->toJson()).value() == *tenant);
    });
    return 0;
}
