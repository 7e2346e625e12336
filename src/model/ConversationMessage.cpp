/*
 * Reads and writes chat messages as JSON, and works out from the stored fields who sent a message,
 * whether its translation is worth showing and how its media can be fetched. Reading is lenient,
 * with second key names for some members; writing uses the key that reading tries first. The media
 * methods build on one another: mediaURLResolved yields an https address or nothing,
 * directMediaURL withholds those on the provider's domain, and needsMediaProxy compares the two
 * answers.
 */
#include "model/ConversationMessage.h"

#include "model/DecodingTime.h"
#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Absent, null and undecodable values all become nullopt, which lets the caller go on to the next
// key.
std::optional<MessageDeliveryStatus> readDeliveryStatus(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    auto status = decodeMessageDeliveryStatus(value);
    return status ? std::optional(*status) : std::nullopt;
}

// RFC 3986 scheme followed by ":"; the rest is a path of the backend.
bool hasScheme(const QString &text)
{
    // The range test is needed besides isLetter(), which also accepts letters outside ASCII.
    if (text.isEmpty() || !text.at(0).isLetter() || text.at(0).unicode() > 0x7f)
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u':')
            return true;
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                        || c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return false;
}

bool isSecureWithHost(const QUrl &url)
{
    // QUrl stores the scheme in lower case, so "HTTPS" passes this comparison too.
    return url.isValid() && url.scheme() == "https"_L1 && !url.host().isEmpty();
}

} // namespace

Decoded<ConversationMessage> ConversationMessage::fromJson(const QJsonValue &value, DateRule dates)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    ConversationMessage m;
    m.id = decodeLenientInt(o, "id"_L1).value_or(0);
    m.conversationId = decodeLenientInt(o, "conversation_id"_L1).value_or(0);
    m.direction = decodeMessageDirection(o.value("direction"_L1));
    m.senderType = decodeLenientString(o, "sender_type"_L1).value_or(QString());
    m.senderName = decodeLenientString(o, "sender_name"_L1);
    m.content = firstOf(o, {"content"_L1, "body"_L1}, lenientString);
    m.bodyTranslated = decodeLenientString(o, "body_translated"_L1);
    // An unknown word still reads (as text) and stops the search.
    const QJsonValue type = o.value("message_type"_L1);
    const QJsonValue typeAlt = o.value("content_type"_L1);
    // Presence alone decides which key is used; when both are absent or null, messageType keeps
    // its default.
    if (!type.isUndefined() && !type.isNull())
        m.messageType = decodeConversationMessageType(type);
    else if (!typeAlt.isUndefined() && !typeAlt.isNull())
        m.messageType = decodeConversationMessageType(typeAlt);
    m.mediaURL = decodeLenientString(o, "media_url"_L1);
    m.mediaContentType = decodeLenientString(o, "media_content_type"_L1);
    m.deliveryStatus = readDeliveryStatus(o.value("status"_L1));
    // Unlike the message type, a "status" that cannot be decoded does not stop the search.
    if (!m.deliveryStatus)
        m.deliveryStatus = readDeliveryStatus(o.value("delivery_status"_L1));
    m.errorMessage = decodeLenientString(o, "error_message"_L1);
    if (auto created = decodeLenientDate(o, "created_at"_L1, dates))
        m.createdAt = *created;
    else
        m.createdAt = DecodingTime::now();
    return m;
}

QJsonObject ConversationMessage::toJson(DateRule dates) const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("conversation_id"_L1, conversationId);
    if (direction)
        o.insert("direction"_L1, rawValue(*direction));
    o.insert("sender_type"_L1, senderType);
    insertIfPresent(o, "sender_name"_L1, senderName);
    insertIfPresent(o, "content"_L1, content);
    insertIfPresent(o, "body_translated"_L1, bodyTranslated);
    o.insert("message_type"_L1, rawValue(messageType));
    insertIfPresent(o, "media_url"_L1, mediaURL);
    insertIfPresent(o, "media_content_type"_L1, mediaContentType);
    if (deliveryStatus)
        o.insert("status"_L1, rawValue(*deliveryStatus));
    insertIfPresent(o, "error_message"_L1, errorMessage);
    o.insert("created_at"_L1, encodeDate(createdAt, dates));
    return o;
}

bool ConversationMessage::isOutgoing() const
{
    // This comes first so that a system message is not outgoing even when its direction says
    // outbound.
    if (senderType == "system"_L1 || messageType == ConversationMessageType::system)
        return false;
    if (direction)
        return *direction == MessageDirection::outbound;
    // Reached only without a direction; an empty or unknown sender type counts as incoming.
    return senderType == "operator"_L1 || senderType == "ai"_L1 || senderType == "bot"_L1;
}

std::optional<QString> ConversationMessage::translationText() const
{
    if (!bodyTranslated)
        return std::nullopt;
    const QString translated = bodyTranslated->trimmed();
    if (translated.isEmpty())
        return std::nullopt;
    // Missing content compares as empty text, so a non-blank translation is then returned.
    const QString original = content.value_or(QString()).trimmed();
    // Canonically equivalent texts are the same text.
    if (translated.normalized(QString::NormalizationForm_C) == original.normalized(QString::NormalizationForm_C))
        return std::nullopt;
    return translated;
}

// Must stay in lower case, as directMediaURL lowers only the host before comparing.
QString ConversationMessage::providerMediaDomain()
{
    return u"twilio.com"_s;
}

std::optional<QUrl> ConversationMessage::mediaURLResolved(const QUrl &baseURL) const
{
    if (!mediaURL || mediaURL->isEmpty())
        return std::nullopt;
    const QString &text = *mediaURL;

    if (hasScheme(text)) {
        const QUrl url(text);
        if (!isSecureWithHost(url))
            return std::nullopt;
        return url;
    }

    // A path of the backend. Always join with "/" so that text such as
    // "@other.host/x" or "//other.host/x" stays inside the backend's host.
    if (!isSecureWithHost(baseURL))
        return std::nullopt;
    QString base = baseURL.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(u'/'))
        base.chop(1);
    // Without the slash, "@other.host/x" would turn the backend's host into user information and
    // make other.host the real host.
    const QString joined = base + (text.startsWith(u'/') ? QString() : u"/"_s) + text;
    const QUrl url(joined);
    // Checks the address as parsed after joining, so a text that changed the host or port is
    // refused.
    if (!isSecureWithHost(url) || url.host() != baseURL.host() || url.port() != baseURL.port())
        return std::nullopt;
    return url;
}

// An empty answer has two meanings: no usable address, or one on the provider's domain. Callers
// that need to tell them apart must also ask mediaURLResolved.
std::optional<QUrl> ConversationMessage::directMediaURL(const QUrl &baseURL) const
{
    auto url = mediaURLResolved(baseURL);
    if (!url || url->host().isEmpty())
        return url;
    const QString host = url->host().toLower();
    const QString domain = providerMediaDomain();
    // The leading dot limits the suffix match to real subdomains: "api.twilio.com" matches,
    // "nottwilio.com" does not.
    if (host == domain || host.endsWith(u'.' + domain))
        return std::nullopt;
    return url;
}

bool ConversationMessage::needsMediaProxy(const QUrl &baseURL) const
{
    // True only for an address that resolves but is withheld as direct. The middle test keeps
    // messages with no usable address from asking for a proxy, and media already held locally
    // needs no fetch.
    return !localMediaData && mediaURLResolved(baseURL) && !directMediaURL(baseURL);
}
