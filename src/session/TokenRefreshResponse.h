/*
 * Declares the typed token renewal reply, which is decoded strictly and can be compared member by
 * member.
 */
#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Reply of "refresh_token": a bare object, strictly typed.
struct TokenRefreshResponse {
    bool success = false;
    std::optional<QString> error;
    // Three states: absent or null leaves it empty, which is not the same as an explicit false.
    std::optional<bool> provisioned;
    std::optional<QString> reason;
    std::optional<QString> authToken;
    std::optional<QString> refreshToken;

    static Decoded<TokenRefreshResponse> fromJson(const QJsonValue &value);
    [[nodiscard]] static Decoded<TokenRefreshResponse> decode(const QByteArray &body);
    QJsonObject toJson() const;

    bool operator==(const TokenRefreshResponse &) const = default;
};
