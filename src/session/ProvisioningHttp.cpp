#include "session/ProvisioningHttp.h"

#include "api/APIError.h"
#include "platform/OwnedReply.h"
#include "platform/SignalWait.h"
#include "platform/StartGate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace provisioning {

QCoro::Task<std::expected<HttpReply, QString>> send(QNetworkAccessManager &network, std::optional<QSslConfiguration> tls,
                                                   HttpRequest request, QPointer<QObject> cancelScope,
                                                   StartGate *gate)
{
    if (gate && !gate->isOpen()) {
        const bool scoped = !cancelScope.isNull();
        auto opening = gate->whenOpen();
        co_await opening;
        if (scoped && !cancelScope)
            co_return std::unexpected(networkErrorText(QNetworkReply::OperationCanceledError, request.url.host()));
    }
    QNetworkRequest r(request.url);
    for (const auto &[name, value] : request.headers)
        r.setRawHeader(name, value);
    r.setTransferTimeout(static_cast<int>(request.timeout.count()));
    // The system's roots are read at the first request, not at launch.
    QSslConfiguration ssl = tls ? *tls : QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    r.setSslConfiguration(ssl);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const OwnedReply reply(request.body ? network.sendCustomRequest(r, request.method, *request.body)
                                        : network.sendCustomRequest(r, request.method));
    if (cancelScope)
        QObject::connect(cancelScope.data(), &QObject::destroyed, reply.get(), &QNetworkReply::abort);

    // Resumed from the event loop, never from inside abort(): cancelling a loop
    // (unlinking) must not run a stale continuation in the middle of it. A
    // reply its manager takes down unfinished ends the wait at once.
    if (!reply->isFinished()) {
        SignalWait pending(reply.get(), &QNetworkReply::finished);
        co_await pending;
    }
    if (!reply)
        co_return std::unexpected(networkErrorText(QNetworkReply::OperationCanceledError, request.url.host()));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::expected<HttpReply, QString> result;
    // Errors below 100 are the network layer's (refused, aborted, timed out,
    // TLS): a status seen before them does not make a reply.
    const bool transportFailed = reply->error() != QNetworkReply::NoError && reply->error() < 100;
    if (!status.isValid() || transportFailed)
        result = std::unexpected(networkErrorText(reply->error(), reply->url().host()));
    else
        result = HttpReply{status.toInt(), reply->readAll()};
    co_return result;
}

} // namespace provisioning
