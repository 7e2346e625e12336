/*
 * Turns a snapshot into JSON text and back, in one pass each way with no document tree in between.
 * appendJson walks the snapshot and drives one CacheJsonWriter, giving a name and then its value;
 * fromJson drives one CacheJsonReader and fills the records as their members arrive. The write and
 * read helpers must agree on member names, enumeration words and the form of dates, as a member
 * known to the writer alone is skipped on reading and lost. A fault stays in the reader, so the
 * loops merely stop and ok() is asked afterwards.
 */
#include "chat/data/ConversationsCacheFile.h"

#include "chat/data/CacheJsonReader.h"
#include "chat/data/CacheJsonWriter.h"

#include <QUuid>

#include <array>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::string_view_literals;

namespace {

// 2001-01-01T00:00:00Z, the origin of the dates in the file.
constexpr qint64 referenceDateMSecs = 978307200000;

// Rough sizes of one written record, to size the buffer once.
constexpr qsizetype conversationBytes = 400;
constexpr qsizetype messageBytes = 300;

// The words of an enumeration as UTF-8, made once from the records' own
// raw values, so that writing or matching one allocates nothing.
template <typename E, size_t N>
class Words {
public:
    explicit Words(const std::array<E, N> &cases)
    {
        for (size_t i = 0; i < N; ++i)
            m_entries[i] = {cases[i], rawValue(cases[i]).toLatin1()};
    }
    // The view points into m_entries, so it lives as long as the table; the tables below are
    // function statics for that reason. A value missing from the table gives an empty view.
    QLatin1StringView word(E value) const
    {
        for (const auto &[e, text] : m_entries) {
            if (e == value)
                return QLatin1StringView(text);
        }
        return {};
    }
    // Compares the bytes as they come from the file, case included, so no QString is made for a
    // word. A linear search is enough for tables of at most nine entries.
    std::optional<E> find(std::string_view text) const
    {
        for (const auto &[e, word] : m_entries) {
            if (std::string_view(word.constData(), size_t(word.size())) == text)
                return e;
        }
        return std::nullopt;
    }

private:
    std::array<std::pair<E, QByteArray>, N> m_entries;
};

// A case added to these enumerations must be added to the tables below.
static_assert(int(ConversationChannel::voice) == 3);
static_assert(int(ConversationStatus::ai) == 4);
static_assert(int(ConversationMessageType::system) == 8);
static_assert(int(MessageDirection::outbound) == 1);
static_assert(int(MessageDeliveryStatus::failed) == 4);

const Words<ConversationChannel, 4> &channels()
{
    using enum ConversationChannel;
    // Built on the first call and kept until the program ends; C++ runs the initialiser once even
    // when several threads arrive together.
    static const Words<ConversationChannel, 4> words({webchat, whatsapp, sms, voice});
    return words;
}

const Words<ConversationStatus, 5> &statuses()
{
    using enum ConversationStatus;
    static const Words<ConversationStatus, 5> words({active, waiting, closed, bot, ai});
    return words;
}

const Words<ConversationMessageType, 9> &messageTypes()
{
    using enum ConversationMessageType;
    // The underscore in template_ is there because the bare word is a C++ keyword; the word in the
    // file comes from rawValue, not from the enumerator's name.
    static const Words<ConversationMessageType, 9> words(
        {text, image, file, audio, video, document, location, template_, system});
    return words;
}

const Words<MessageDirection, 2> &directions()
{
    static const Words<MessageDirection, 2> words({MessageDirection::inbound, MessageDirection::outbound});
    return words;
}

const Words<MessageDeliveryStatus, 5> &deliveryStatuses()
{
    using enum MessageDeliveryStatus;
    static const Words<MessageDeliveryStatus, 5> words({queued, sent, delivered, read, failed});
    return words;
}

// ---- writing ----------------------------------------------------------------

void writeText(CacheJsonWriter &out, QLatin1StringView key, const std::optional<QString> &value)
{
    // An absent value leaves out the whole member, name included. On reading, the field then keeps
    // the empty optional it starts with, so absence survives the round trip without a null in the
    // file.
    if (!value)
        return;
    out.key(key);
    out.string(*value);
}

void writeInteger(CacheJsonWriter &out, QLatin1StringView key, const std::optional<qint64> &value)
{
    if (!value)
        return;
    out.key(key);
    out.integer(*value);
}

// The member is written even for an invalid date, as null, which readDate turns back into an
// invalid QDateTime. A valid one is counted from the file's origin: half past the first second of
// 2001 in UTC is 978307201500 ms, less 978307200000 leaves 1500, written as 1.5.
void writeDate(CacheJsonWriter &out, QLatin1StringView key, const QDateTime &value)
{
    out.key(key);
    if (value.isValid())
        out.milliseconds(value.toMSecsSinceEpoch() - referenceDateMSecs);
    else
        out.null();
}

// Each key call must be followed by exactly one value, since the writer holds back the comma and
// ties that value to the name. The optional fields therefore go through helpers that write both or
// neither.
void writeConversation(CacheJsonWriter &out, const Conversation &c)
{
    out.beginObject();
    out.key("id"_L1);
    out.integer(c.id);
    out.key("tenant_id"_L1);
    out.integer(c.tenantId);
    out.key("channel"_L1);
    out.string(channels().word(c.channel));
    writeText(out, "contact_name"_L1, c.contactName);
    writeText(out, "contact_phone"_L1, c.contactPhone);
    writeText(out, "contact_email"_L1, c.contactEmail);
    out.key("status"_L1);
    out.string(statuses().word(c.status));
    writeInteger(out, "operator_id"_L1, c.operatorId);
    writeText(out, "operator_name"_L1, c.operatorName);
    writeText(out, "last_message"_L1, c.lastMessage);
    if (c.lastMessageAt)
        writeDate(out, "last_message_at"_L1, *c.lastMessageAt);
    out.key("unread_count"_L1);
    out.integer(c.unreadCount);
    writeDate(out, "created_at"_L1, c.createdAt);
    writeText(out, "detected_language"_L1, c.detectedLanguage);
    out.endObject();
}

void writeMessage(CacheJsonWriter &out, const ConversationMessage &m)
{
    out.beginObject();
    out.key("id"_L1);
    out.integer(m.id);
    out.key("conversation_id"_L1);
    out.integer(m.conversationId);
    // Left out when unknown, so that the field reads back as absent; a word has to come from the
    // table, and there is none for "no direction".
    if (m.direction) {
        out.key("direction"_L1);
        out.string(directions().word(*m.direction));
    }
    out.key("sender_type"_L1);
    out.string(m.senderType);
    writeText(out, "sender_name"_L1, m.senderName);
    writeText(out, "content"_L1, m.content);
    writeText(out, "body_translated"_L1, m.bodyTranslated);
    out.key("message_type"_L1);
    out.string(messageTypes().word(m.messageType));
    writeText(out, "media_url"_L1, m.mediaURL);
    writeText(out, "media_content_type"_L1, m.mediaContentType);
    if (m.deliveryStatus) {
        out.key("status"_L1);
        out.string(deliveryStatuses().word(*m.deliveryStatus));
    }
    writeText(out, "error_message"_L1, m.errorMessage);
    writeDate(out, "created_at"_L1, m.createdAt);
    // What only this computer knows of a message it is still sending.
    if (m.localId) {
        out.key("local_id"_L1);
        out.string(m.localId->toString(QUuid::WithoutBraces));
    }
    if (m.localMediaData) {
        out.key("local_media_data"_L1);
        // Base64 is plain ASCII, so the Latin-1 overload copies it without escapes. The temporary
        // array lives until the end of this statement, long enough for the view into it.
        out.string(QLatin1StringView(m.localMediaData->toBase64()));
    }
    writeText(out, "local_file_name"_L1, m.localFileName);
    writeText(out, "local_error"_L1, m.localError);
    out.endObject();
}

// ---- reading ------------------------------------------------------------------

bool readText(CacheJsonReader &in, std::optional<QString> &out)
{
    // Null has to be tried first, because readString would take it for a value of another kind and
    // stop the reader for good.
    if (in.takeNull()) {
        out.reset();
        return true;
    }
    QString text;
    if (!in.readString(text))
        return false;
    out = std::move(text);
    return true;
}

bool readInteger(CacheJsonReader &in, std::optional<qint64> &out)
{
    if (in.takeNull()) {
        out.reset();
        return true;
    }
    qint64 value = 0;
    if (!in.readInteger(value))
        return false;
    out = value;
    return true;
}

bool readDate(CacheJsonReader &in, QDateTime &out)
{
    if (in.takeNull()) {
        out = QDateTime();
        return true;
    }
    qint64 millis = 0;
    if (!in.readMilliseconds(millis))
        return false;
    // The origin is positive, so the sum below can overflow only at the top and one bound is
    // enough. The check comes before the addition because signed overflow is undefined in C++.
    if (millis > std::numeric_limits<qint64>::max() - referenceDateMSecs)
        return in.fail("fecha fuera de rango");
    // The reverse of writeDate: 1.5 in the file arrives as 1500 and becomes 978307201500 ms since
    // 1970.
    out = QDateTime::fromMSecsSinceEpoch(millis + referenceDateMSecs, Qt::UTC);
    return true;
}

// Here null means no date at all, whereas the overload above makes it an invalid QDateTime. As
// null is already taken at this point, the inner call has a number to read or fails.
bool readDate(CacheJsonReader &in, std::optional<QDateTime> &out)
{
    if (in.takeNull()) {
        out.reset();
        return true;
    }
    QDateTime date;
    if (!readDate(in, date))
        return false;
    out = date;
    return true;
}

template <typename E, size_t N>
bool readWord(CacheJsonReader &in, const Words<E, N> &words, E &out)
{
    std::string_view text;
    if (!in.readUtf8(text))
        return false;
    // The view in text dies with the next call on the reader, so it is looked up at once. An
    // unknown word fails the whole read instead of falling back to some default case.
    const auto value = words.find(text);
    if (!value)
        return in.fail("palabra desconocida");
    out = *value;
    return true;
}

template <typename E, size_t N>
bool readWord(CacheJsonReader &in, const Words<E, N> &words, std::optional<E> &out)
{
    if (in.takeNull()) {
        out.reset();
        return true;
    }
    E value{};
    if (!readWord(in, words, value))
        return false;
    out = value;
    return true;
}

// Texts that repeat from record to record (sender kinds and names, agents,
// languages, media types) share one QString each instead of one per record.
class RecentTexts {
public:
    // Looks the raw bytes up before any conversion, so a repeated text costs neither a decoding
    // nor an allocation for its characters: assigning a QString shares its data.
    bool read(CacheJsonReader &in, QString &out)
    {
        std::string_view bytes;
        if (!in.readUtf8(bytes))
            return false;
        for (const Entry &entry : m_entries) {
            // The used flag keeps an empty text from matching an entry that was never filled,
            // whose bytes are empty as well.
            if (entry.used && entry.bytes == bytes) {
                out = entry.text;
                return true;
            }
        }
        Entry &entry = m_entries[m_next];
        // Entries are replaced in turn, whatever their last use: with eight filled, the ninth
        // different text takes the place of the first, and the index goes from 7 back to 0.
        m_next = (m_next + 1) % m_entries.size();
        entry.used = true;
        entry.bytes.assign(bytes);
        entry.text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        out = entry.text;
        return true;
    }

    bool read(CacheJsonReader &in, std::optional<QString> &out)
    {
        if (in.takeNull()) {
            out.reset();
            return true;
        }
        QString text;
        if (!read(in, text))
            return false;
        out = std::move(text);
        return true;
    }

private:
    // The same text in two forms: the bytes to compare with and the QString to hand out. They must
    // be set together.
    struct Entry {
        bool used = false;
        std::string bytes;
        QString text;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};

// Separate rings, so that a run of many different names does not push out the few sender kinds.
// Operators and message senders share one, since the same name may turn up in both records.
struct SharedTexts {
    RecentTexts senders;
    RecentTexts people;
    RecentTexts words;
};

// Members may come in any order. Unknown ones are skipped, a missing one leaves its field as it
// was in c, and a repeated one overwrites the earlier value.
bool readConversation(CacheJsonReader &in, SharedTexts &shared, Conversation &c)
{
    if (!in.beginObject())
        return false;
    // Points at text the reader keeps only until its next call, so each branch compares the name
    // before reading the value and nothing may use it afterwards.
    std::string_view key;
    bool good = true;
    while (good && in.nextKey(key)) {
        if (key == "id"sv)
            good = in.readInteger(c.id);
        else if (key == "tenant_id"sv)
            good = in.readInteger(c.tenantId);
        else if (key == "channel"sv)
            good = readWord(in, channels(), c.channel);
        else if (key == "contact_name"sv)
            good = readText(in, c.contactName);
        else if (key == "contact_phone"sv)
            good = readText(in, c.contactPhone);
        else if (key == "contact_email"sv)
            good = readText(in, c.contactEmail);
        else if (key == "status"sv)
            good = readWord(in, statuses(), c.status);
        else if (key == "operator_id"sv)
            good = readInteger(in, c.operatorId);
        else if (key == "operator_name"sv)
            good = shared.people.read(in, c.operatorName);
        else if (key == "last_message"sv)
            good = readText(in, c.lastMessage);
        else if (key == "last_message_at"sv)
            good = readDate(in, c.lastMessageAt);
        else if (key == "unread_count"sv)
            good = in.readInteger(c.unreadCount);
        else if (key == "created_at"sv)
            good = readDate(in, c.createdAt);
        else if (key == "detected_language"sv)
            good = shared.words.read(in, c.detectedLanguage);
        else
            good = in.skipValue();
    }
    // nextKey answers false both at the closing brace and on a fault, so leaving the loop proves
    // nothing by itself; the reader's own state tells the two apart.
    return in.ok();
}

// Works as readConversation does, with extra checks for the two local members whose text must be
// decoded further. The shared rings are the caller's, so that texts repeated across messages and
// conversations meet in them.
bool readMessage(CacheJsonReader &in, SharedTexts &shared, ConversationMessage &m)
{
    if (!in.beginObject())
        return false;
    std::string_view key;
    bool good = true;
    while (good && in.nextKey(key)) {
        if (key == "id"sv) {
            good = in.readInteger(m.id);
        } else if (key == "conversation_id"sv) {
            good = in.readInteger(m.conversationId);
        } else if (key == "direction"sv) {
            good = readWord(in, directions(), m.direction);
        } else if (key == "sender_type"sv) {
            good = shared.senders.read(in, m.senderType);
        } else if (key == "sender_name"sv) {
            good = shared.people.read(in, m.senderName);
        } else if (key == "content"sv) {
            good = readText(in, m.content);
        } else if (key == "body_translated"sv) {
            good = readText(in, m.bodyTranslated);
        } else if (key == "message_type"sv) {
            good = readWord(in, messageTypes(), m.messageType);
        } else if (key == "media_url"sv) {
            good = readText(in, m.mediaURL);
        } else if (key == "media_content_type"sv) {
            good = shared.words.read(in, m.mediaContentType);
        } else if (key == "status"sv) {
            good = readWord(in, deliveryStatuses(), m.deliveryStatus);
        } else if (key == "error_message"sv) {
            good = readText(in, m.errorMessage);
        } else if (key == "created_at"sv) {
            good = readDate(in, m.createdAt);
        } else if (key == "local_id"sv) {
            std::optional<QString> text;
            good = readText(in, text);
            if (good && text) {
                const QUuid id = QUuid::fromString(*text);
                // QUuid gives the null id both for malformed text and for the null id written out,
                // so the text itself decides: "abc" is refused, while the zeros in their usual
                // form are accepted.
                if (id.isNull() && *text != QUuid().toString(QUuid::WithoutBraces))
                    return in.fail("identificador local no válido");
                m.localId = id;
            } else {
                m.localId.reset();
            }
        } else if (key == "local_media_data"sv) {
            std::optional<QString> text;
            good = readText(in, text);
            if (good && text) {
                // Without the abort flag Qt skips characters foreign to Base64 and would return
                // other bytes than were saved. Text outside Latin-1 is caught too, as toLatin1
                // replaces it with a character that Base64 does not have.
                auto bytes = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!bytes)
                    return in.fail("datos locales no válidos");
                m.localMediaData = std::move(*bytes);
            } else {
                m.localMediaData.reset();
            }
        } else if (key == "local_file_name"sv) {
            good = readText(in, m.localFileName);
        } else if (key == "local_error"sv) {
            good = readText(in, m.localError);
        } else {
            good = in.skipValue();
        }
    }
    return in.ok();
}

template <typename T>
QList<T> movedToList(std::vector<T> &items)
{
    QList<T> list;
    list.reserve(qsizetype(items.size()));
    for (T &item : items)
        list.append(std::move(item));
    // Clearing destroys the moved-from records but keeps the vector's memory, which the next
    // conversation reuses; it must also start empty, or its list would begin with these leftovers.
    items.clear();
    return list;
}

DecodingError decodingError(const CacheJsonReader &in)
{
    return DecodingError{QString(), in.error()};
}

} // namespace

QByteArray ConversationsCacheFile::toJson() const
{
    QByteArray json;
    appendJson(json);
    return json;
}

// Text already in the array stays in front. For 10 conversations and 10 message lists the first
// reservation adds 1024 + 4000 + 15000 = 20024 bytes; a wrong guess costs only memory or a
// regrowth.
void ConversationsCacheFile::appendJson(QByteArray &json) const
{
    // A guess (five messages a conversation) that saves most of the regrowth.
    json.reserve(json.size() + 1024 + conversations.size() * conversationBytes + messages.size() * 5 * messageBytes);
    // While this writer lives the array may be longer than its text. Its destructor cuts the array
    // to size on return, so nothing else may read or append to it before then.
    CacheJsonWriter out(json);
    out.beginObject();
    out.key("version"_L1);
    out.integer(version);
    out.key("identity"_L1);
    out.string(identity);
    writeInteger(out, "userId"_L1, userId);
    writeText(out, "serverTime"_L1, serverTime);
    out.key("conversations"_L1);
    out.beginArray();
    for (const Conversation &c : conversations)
        writeConversation(out, c);
    out.endArray();
    out.key("messages"_L1);
    out.beginObject();
    // QMap iterates in ascending key order, which lets fromJson insert each list at the end of its
    // own map.
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        // The ids are data, not words of the code, so they take the overload that escapes them.
        out.key(QStringView(it.key()));
        out.beginArray();
        for (const ConversationMessage &m : it.value())
            writeMessage(out, m);
        out.endArray();
    }
    out.endObject();
    out.endObject();
}

// Fills a local snapshot and returns it only after the last check, so a failure halfway gives the
// caller an error and never a partial snapshot.
Decoded<ConversationsCacheFile> ConversationsCacheFile::fromJson(QByteArrayView json)
{
    CacheJsonReader in(json);
    ConversationsCacheFile file;
    // Presence is tracked apart from the values, as a default version or an empty list looks the
    // same as one that was read. userId and serverTime have no flag because the writer leaves them
    // out when absent.
    bool hasVersion = false;
    bool hasIdentity = false;
    bool hasConversations = false;
    bool hasMessages = false;
    SharedTexts shared;
    // Each conversation's messages are read here first and then moved into
    // a list of their exact size: growing ten thousand short lists one
    // element at a time costs more than the reading itself.
    std::vector<ConversationMessage> messages;

    if (!in.beginObject())
        return std::unexpected(decodingError(in));
    std::string_view key;
    bool good = true;
    while (good && in.nextKey(key)) {
        if (key == "version"sv) {
            good = in.readInteger(file.version);
            hasVersion = true;
        } else if (key == "identity"sv) {
            good = in.readString(file.identity);
            hasIdentity = true;
        } else if (key == "userId"sv) {
            good = readInteger(in, file.userId);
        } else if (key == "serverTime"sv) {
            good = readText(in, file.serverTime);
        } else if (key == "conversations"sv) {
            hasConversations = true;
            // A second "conversations" member replaces the first instead of adding to it.
            file.conversations.clear();
            good = in.beginArray();
            while (good && in.nextElement()) {
                // The record is added first and filled in place, which saves a move; if reading it
                // fails, the half-filled record is dropped together with file.
                file.conversations.emplaceBack();
                good = readConversation(in, shared, file.conversations.last());
            }
        } else if (key == "messages"sv) {
            hasMessages = true;
            file.messages.clear();
            good = in.beginObject();
            std::string_view id;
            while (good && in.nextKey(id)) {
                // Copied before beginArray, since that call ends the life of the view in id.
                const QString conversationId = QString::fromUtf8(id.data(), qsizetype(id.size()));
                good = in.beginArray();
                while (good && in.nextElement()) {
                    messages.emplace_back();
                    good = readMessage(in, shared, messages.back());
                }
                // Keys arrive in the order they were written, the map's own.
                file.messages.insert(file.messages.cend(), conversationId, movedToList(messages));
            }
        } else {
            good = in.skipValue();
        }
        // An inner loop stopped by a fault in nextElement or nextKey leaves good true, so the
        // reader is asked as well.
        good = good && in.ok();
    }
    // Comes before the check for missing members, so that a syntax error is reported with its
    // place and not as a member that was never reached.
    if (!in.ok())
        return std::unexpected(decodingError(in));
    // A complete object followed by anything but white space is refused, as in "{...} 1".
    if (!in.atEnd())
        return std::unexpected(DecodingError{QString(), u"texto de más tras el objeto"_s});
    // Only presence is checked here: a snapshot of another version still decodes, and isTrustedFor
    // is what turns it down.
    if (!hasVersion || !hasIdentity || !hasConversations || !hasMessages)
        return std::unexpected(DecodingError{QString(), u"faltan miembros obligatorios"_s});
    return file;
}
