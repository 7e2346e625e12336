#pragma once

#include "model/Decoding.h"

#include <QNetworkReply>
#include <QString>

#include <optional>

// A failure of the HTTP transport itself (no connection, time-out, TLS,
// cancellation), kept as the transport reported it.
struct TransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString description;
};

// The error of a backend request. `transport` carries a transport failure
// unchanged; the client never wraps one in `networkError`.
class APIError final {
public:
    enum class Kind {
        decodingError,
        serverError,
        networkError,
        invalidURL,
        noData,
        unauthorized,
        rateLimited,
        transport,
    };

    static APIError decodingError(DecodingError underlying);
    static APIError serverError(int status, std::optional<QString> message);
    static APIError networkError(TransportError underlying);
    static APIError invalidURL() { return APIError(Kind::invalidURL); }
    static APIError noData() { return APIError(Kind::noData); }
    static APIError unauthorized() { return APIError(Kind::unauthorized); }
    static APIError rateLimited() { return APIError(Kind::rateLimited); }
    static APIError transport(TransportError underlying);

    Kind kind() const { return m_kind; }
    // serverError only; 0 otherwise.
    int status() const { return m_status; }
    const std::optional<QString> &message() const { return m_message; }
    // decodingError only.
    const std::optional<DecodingError> &decoding() const { return m_decoding; }
    // networkError and transport only.
    const std::optional<TransportError> &transportError() const { return m_transport; }

    // The user-facing text of the error.
    QString errorDescription() const;

private:
    explicit APIError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_message;
    std::optional<DecodingError> m_decoding;
    std::optional<TransportError> m_transport;
};

// The Spanish clause for a failure of the network layer, lower case and
// without a final full stop ("no se encuentra el servidor pbx.example.net").
// `host` names the server where the failure is about finding it.
QString networkErrorText(QNetworkReply::NetworkError code, const QString &host = QString());

// The short Spanish clause operator and chat actions put behind their own
// lead-in when an action fails (lower case, no final full stop).
QString operatorActionErrorText(const APIError &error);

// Any error that is not a backend request error.
template <typename E>
QString operatorActionErrorText(const E &)
{
    return QStringLiteral("error inesperado");
}
