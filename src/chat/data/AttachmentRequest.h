#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The addresses and bodies of attachment API requests.

// Every request path starts with this.
inline constexpr QLatin1StringView kAttachmentPathPrefix{"/api/v2/"};

// The https address of `path` on the backend at `baseURL`, or nothing when
// the path is refused: not under "/api/v2/", or holding "..", "//" after its
// first character, a backslash or a control character, as written or once
// percent-decoded ("%2e%2e" is ".." to the server); or when the result is
// not https on the backend's own host and port.
std::optional<QUrl> attachmentURL(const QString &baseURL, const QString &path);

// One text field of a multipart/form-data body.
void appendFormField(const QString &name, const QString &value, QByteArray &body, const QByteArray &boundary);

// The whole upload body: "client_ref", "caption" when there is one, the file
// part (name and type as given), the closing delimiter.
QByteArray uploadBody(const QByteArray &boundary, const QString &clientRef, const std::optional<QString> &caption,
                      const QString &safeName, const QString &mime, const QByteArray &bytes);
