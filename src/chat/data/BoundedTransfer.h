#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QIODevice;

// What came back for one request, read as it arrived and never past a limit.
struct TransferOutcome {
    // Absent when no HTTP response arrived (no connection, time-out, TLS).
    std::optional<int> status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QList<QNetworkReply::RawHeaderPair> headers;
    // The body of a 2xx reply unless it went to the sink; of any other
    // reply always (its first `errorBodyLimit` bytes).
    QByteArray body;
    qint64 received = 0;
    // The body grew past the limit; the transfer was stopped there.
    bool overLimit = false;
    // Writing to the sink failed; the transfer was stopped there.
    bool sinkFailed = false;

    // A 2xx whose body came whole: a connection closed or stalled mid-body
    // leaves `error` set after the status.
    bool succeeded() const
    {
        return status && *status >= 200 && *status <= 299 && error == QNetworkReply::NoError && !overLimit
            && !sinkFailed;
    }
    // The status arrived but the body did not, all of it.
    bool cutShort() const { return status && error != QNetworkReply::NoError && !overLimit && !sinkFailed; }
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
};

// Reads `reply` to its end (taking ownership), counting the bytes themselves
// rather than trusting any size the server states. Past `limit` bytes of a
// 2xx body the transfer is aborted and `overLimit` set. With a `sink`, a 2xx
// body is written there instead of kept.
[[nodiscard]] QCoro::Task<TransferOutcome> receive(QNetworkReply *reply, qint64 limit, QIODevice *sink = nullptr);

// Bytes of an error body worth keeping for its message.
inline constexpr qint64 errorBodyLimit = 64 * 1024;
