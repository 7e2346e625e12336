/*
 * Builds the address and the multipart body for attachment requests. attachmentURL() checks the
 * path as text, both raw and decoded, before it parses the joined address and compares it with the
 * backend's own. uploadBody() lays out the text fields through appendFormField() and then adds the
 * file part itself.
 */
#include "chat/data/AttachmentRequest.h"

#include <algorithm>

namespace {

bool holdsRefusedText(const QString &text)
{
    // The search for "//" starts at index 1; a path that opens with "//" fails the prefix test in
    // attachmentURL() instead.
    if (text.contains(QLatin1String("..")) || text.indexOf(QLatin1String("//"), 1) >= 0
        || text.contains(QLatin1Char('\\')))
        return true;
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

} // namespace

std::optional<QUrl> attachmentURL(const QString &baseURL, const QString &path)
{
    if (!path.startsWith(kAttachmentPathPrefix))
        return std::nullopt;
    // The server sees the path decoded, so the decoded text must pass too;
    // text that still decodes further after that is refused outright.
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    if (holdsRefusedText(path) || holdsRefusedText(decoded) || !decoded.startsWith(kAttachmentPathPrefix))
        return std::nullopt;
    // For example "%252e" decodes to "%2e", which would decode again to ".", so it is refused.
    if (QUrl::fromPercentEncoding(decoded.toUtf8()) != decoded)
        return std::nullopt;

    const QUrl base(baseURL, QUrl::StrictMode);
    const QUrl url(baseURL + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    // The default of 443 makes an address without a port equal to one that spells out ":443".
    if (url.host() != base.host() || url.port(443) != base.port(443) || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

void appendFormField(const QString &name, const QString &value, QByteArray &body, const QByteArray &boundary)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n";
    body += "\r\n";
    body += value.toUtf8() + "\r\n";
}

QByteArray uploadBody(const QByteArray &boundary, const QString &clientRef, const std::optional<QString> &caption,
                      const QString &safeName, const QString &mime, const QByteArray &bytes)
{
    QByteArray body;
    body.reserve(bytes.size() + 512);
    appendFormField(QStringLiteral("client_ref"), clientRef, body, boundary);
    if (caption && !caption->isEmpty())
        appendFormField(QStringLiteral("caption"), *caption, body, boundary);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + safeName.toUtf8() + "\"\r\n";
    body += "Content-Type: " + mime.toUtf8() + "\r\n";
    body += "\r\n";
    body += bytes;
    // The leading line break belongs to the delimiter, so the file's bytes end exactly where they
    // should.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}
