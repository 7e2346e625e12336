/*
 * Holds the reply as typed fields, where `success` has a default and the others are optional, so a
 * missing value stays distinct from an empty text or a zero.
 */
#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Reply of "request_code": a bare object, strictly typed.
struct CodeRequestResponse {
    bool success = false;
    std::optional<QString> error;
    std::optional<QString> code;
    std::optional<QString> codeFormatted;
    std::optional<QString> codeSecret;
    std::optional<QString> expiresAt;
    std::optional<qint64> expiresSeconds;
    std::optional<qint64> pollInterval;

    static Decoded<CodeRequestResponse> fromJson(const QJsonValue &value);
    [[nodiscard]] static Decoded<CodeRequestResponse> decode(const QByteArray &body);
    QJsonObject toJson() const;

    // Memberwise: an unset `error` differs from an empty one.
    bool operator==(const CodeRequestResponse &) const = default;
};
