#include "chat/data/BoundedTransfer.h"

#include "platform/OwnedReply.h"
#include "platform/SignalWait.h"

#include <QIODevice>
#include <QNetworkRequest>

#include <memory>

namespace {

struct Progress {
    QByteArray body;
    qint64 received = 0;
    bool overLimit = false;
    bool sinkFailed = false;
    bool stopped = false;
};

std::optional<int> statusOf(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// Takes what has arrived; stops the transfer (on the next turn of the event
// loop, outside the reply's own signal) once it must not go on.
void drain(QNetworkReply &reply, Progress &p, qint64 limit, QIODevice *sink)
{
    if (p.stopped)
        return;
    const auto status = statusOf(reply);
    const bool success = status && *status >= 200 && *status <= 299;
    const qint64 bound = success ? limit : errorBodyLimit;
    while (reply.bytesAvailable() > 0) {
        const QByteArray chunk = reply.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        if (p.received + chunk.size() > bound) {
            p.overLimit = success;
            p.body.append(chunk.left(success ? 0 : bound - p.received));
            p.stopped = true;
            QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        p.received += chunk.size();
        if (success && sink) {
            if (sink->write(chunk) != chunk.size()) {
                p.sinkFailed = true;
                p.stopped = true;
                QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
                return;
            }
        } else {
            p.body.append(chunk);
        }
    }
}

} // namespace

bool TransferOutcome::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray TransferOutcome::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QCoro::Task<TransferOutcome> receive(QNetworkReply *sent, qint64 limit, QIODevice *sink)
{
    const OwnedReply reply(sent);
    // The reply holds little in memory of its own: what it buffers is read
    // out at once, and it stops reading the socket while its buffer is full.
    reply->setReadBufferSize(256 * 1024);
    auto progress = std::make_shared<Progress>();
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw,
                     [raw, progress, limit, sink] { drain(*raw, *progress, limit, sink); });
    if (!reply->isFinished()) {
        SignalWait finished(raw, &QNetworkReply::finished);
        co_await finished;
    }
    TransferOutcome out;
    if (!reply) {
        // Its manager went first: no answer, as after a cancel.
        out.error = QNetworkReply::OperationCanceledError;
        out.received = progress->received;
        co_return out;
    }
    drain(*raw, *progress, limit, sink);

    out.status = statusOf(*raw);
    out.error = raw->error();
    out.errorText = raw->errorString();
    out.headers = raw->rawHeaderPairs();
    out.body = std::move(progress->body);
    out.received = progress->received;
    out.overLimit = progress->overLimit;
    out.sinkFailed = progress->sinkFailed;
    co_return out;
}
