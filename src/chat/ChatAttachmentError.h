#pragma once

#include "model/Decoding.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <optional>

// The error of every attachment operation; `message` is the Spanish text shown.
// Failures of the transport, of decoding and of the file system travel in the
// same value, told apart by `origin`, with a text of their own.
struct [[nodiscard]] ChatAttachmentError {
    enum class Origin {
        attachmentAPI, // the service's own refusals and the server's answers
        network,
        decoding,
        file,
        cancelled,
    };

    int status = 0;  // HTTP status, 0 for a failure found on this side
    QString code;
    QString message;
    Origin origin = Origin::attachmentAPI;

    QString description() const { return message; }
    bool isCancellation() const { return origin == Origin::cancelled; }
    bool operator==(const ChatAttachmentError &) const = default;

    static ChatAttachmentError invalidURL();
    static ChatAttachmentError notFound();  // the demo store has no bytes
    static ChatAttachmentError notAnImage();
    static ChatAttachmentError tooLarge();
    // A download that brought more than its record said it would.
    static ChatAttachmentError downloadTooLarge();
    // A non-2xx reply: the body's error code and message when it has them,
    // "http_<status>" and the fallback text otherwise (each on its own).
    static ChatAttachmentError fromResponse(int status, const QByteArray &body);

    static ChatAttachmentError network(QNetworkReply::NetworkError code, const QString &transportText);
    // A reply that is not an HTTP response.
    static ChatAttachmentError badServerResponse();
    static ChatAttachmentError decoding(const DecodingError &error);
    static ChatAttachmentError file(const QString &what);
    // A download given up because the service was reset or closed.
    static ChatAttachmentError cancelled();
};

QString fallbackMessage(int status);

// The attachment API's error body {"error": {"code", "message"}}; anything
// else counts as having neither.
struct V2ErrorBody {
    std::optional<QString> code;
    std::optional<QString> message;
    static V2ErrorBody parse(const QByteArray &body);
};
