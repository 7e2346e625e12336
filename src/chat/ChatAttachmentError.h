#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The error of every attachment operation; `message` is the Spanish text shown.
struct [[nodiscard]] ChatAttachmentError {
    int status = 0;  // HTTP status, 0 for a failure found on this side
    QString code;
    QString message;

    QString description() const { return message; }
    bool operator==(const ChatAttachmentError &) const = default;

    static ChatAttachmentError invalidURL();
    static ChatAttachmentError notFound();  // the demo store has no bytes
    static ChatAttachmentError notAnImage();
    static ChatAttachmentError tooLarge();
    // A non-2xx reply: the body's error code and message when it has them,
    // "http_<status>" and the fallback text otherwise (each on its own).
    static ChatAttachmentError fromResponse(int status, const QByteArray &body);
};

QString fallbackMessage(int status);

// The attachment API's error body {"error": {"code", "message"}}; anything
// else counts as having neither.
struct V2ErrorBody {
    std::optional<QString> code;
    std::optional<QString> message;
    static V2ErrorBody parse(const QByteArray &body);
};
