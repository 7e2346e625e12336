#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class StartGate;

// One exchange with the provisioning endpoint over the network manager it is
// given. Peer verification is always on; only the trusted roots vary.
namespace provisioning {

struct HttpReply {
    int status = 0;   // 0 when the reply was not HTTP
    QByteArray body;
};

struct HttpRequest {
    QByteArray method;  // "GET" or "POST"
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout{15000};
};

// Transport failures (no reply, time-out, abort) give the error's text.
// When `cancelScope` is destroyed the exchange aborts (a transport failure).
// A held `gate` delays the exchange until it opens.
[[nodiscard]] QCoro::Task<std::expected<HttpReply, QString>> send(QNetworkAccessManager &network, std::optional<QSslConfiguration> tls,
                                                   HttpRequest request, QPointer<QObject> cancelScope,
                                                   StartGate *gate = nullptr);

} // namespace provisioning
