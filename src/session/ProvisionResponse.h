#pragma once

#include "model/Decoding.h"
#include "model/User.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The "sip" object of a provisioning reply.
struct ProvisionSIPConfig {
    std::optional<QString> extensionNumber;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> domain;
    std::optional<qint64> port;
    std::optional<QString> transport;
    std::optional<QString> displayName;

    static Decoded<ProvisionSIPConfig> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ProvisionSIPConfig &) const = default;
};

// The "server" object of a provisioning reply.
struct ProvisionServerConfig {
    std::optional<QString> baseUrl;
    std::optional<QString> apiUrl;
    std::optional<QString> wsUrl;
    std::optional<QString> slug;

    static Decoded<ProvisionServerConfig> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ProvisionServerConfig &) const = default;
};

// The "tenant" object of a provisioning reply.
struct ProvisionTenantConfig {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> slug;

    static Decoded<ProvisionTenantConfig> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ProvisionTenantConfig &) const = default;
};

// Reply of "poll_code" and "sync_config": a bare object, strictly typed; only
// the nested user is read by its own lenient rules.
struct ProvisionResponse {
    bool success = false;
    std::optional<QString> error;
    std::optional<QString> status;
    std::optional<bool> provisioned;
    std::optional<QString> reason;
    std::optional<QString> message;
    std::optional<QString> authToken;
    std::optional<QString> refreshToken;
    std::optional<User> user;
    std::optional<ProvisionSIPConfig> sip;
    std::optional<ProvisionServerConfig> server;
    std::optional<ProvisionTenantConfig> tenant;
    std::optional<bool> contactsSync;
    std::optional<qint64> remainingSeconds;
    std::optional<QString> appModule;
    std::optional<bool> operatorEnabled;

    static Decoded<ProvisionResponse> fromJson(const QJsonValue &value);
    [[nodiscard]] static Decoded<ProvisionResponse> decode(const QByteArray &body);
    QJsonObject toJson() const;

    // The platform took this device away: "provisioned" false or the reason
    // "device_revoked".
    bool saysRevoked() const;

    bool operator==(const ProvisionResponse &) const = default;
};
