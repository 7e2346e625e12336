// The conversation cache's snapshot as a value: its JSON form (every record
// whole, read back exactly), what a damaged or foreign text does, the rule
// that decides whether a snapshot belongs to this account, the identity it
// is bound to and the file's name.
#include "chat/data/ConversationsCacheFile.h"

#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

using Key = KeychainManager::Key;

// A conversation whose values are easy to damage: accents, quotes, a backslash, line breaks and an
// emoji in the texts, and milliseconds in the dates. Tests compare it whole after a round trip, so
// a lossy writer or reader shows up. Calling it again with the same id gives an equal record,
// which serves as the expected value.
Conversation fullConversation(qint64 id)
{
    Conversation c;
    c.id = id;
    c.tenantId = 31;
    c.channel = ConversationChannel::whatsapp;
    c.contactName = u"María José Núñez «la del 3º»"_s;
    c.contactPhone = u"+34 600 11 22 33"_s;
    c.contactEmail = u"mjose@example.es"_s;
    c.status = ConversationStatus::waiting;
    c.operatorId = 7;
    c.operatorName = u"Lucía"_s;
    c.lastMessage = u"¿Me llamáis? \"urgente\"\n\t\\ 😀"_s;
    // The 123 ms would be lost by a form that keeps whole seconds.
    c.lastMessageAt = QDateTime::fromMSecsSinceEpoch(1718000000123, Qt::UTC);
    c.unreadCount = 4;
    c.createdAt = QDateTime::fromMSecsSinceEpoch(1717000000500, Qt::UTC);
    c.detectedLanguage = u"pt"_s;
    return c;
}

// A message with both the members the server knows and the local ones of a message still being
// sent, so that one record exercises the two kinds.
ConversationMessage fullMessage(qint64 id, qint64 conversationId)
{
    ConversationMessage m;
    m.id = id;
    m.conversationId = conversationId;
    m.direction = MessageDirection::outbound;
    m.senderType = u"operator"_s;
    m.senderName = u"Lucía"_s;
    m.content = u"Adjunto la factura 📎"_s;
    m.bodyTranslated = u"Segue a fatura"_s;
    m.messageType = ConversationMessageType::document;
    m.mediaURL = u"/api/v2/media/55"_s;
    m.mediaContentType = u"application/pdf"_s;
    m.deliveryStatus = MessageDeliveryStatus::failed;
    m.errorMessage = u"63016"_s;
    // The 7 ms need their leading zeros: counted from 2001 this is 739692800.007 seconds, and
    // dropping the zeros would turn it into 0.7.
    m.createdAt = QDateTime::fromMSecsSinceEpoch(1718000000007, Qt::UTC);
    m.localId = QUuid::fromString(u"6f1c3e0a-8b7d-4c2e-9a51-0d2f4b6c8e10"_s);
    // The length is given because the bytes contain a zero: without it the array would end after
    // the 8 bytes of the heading instead of holding all 16.
    m.localMediaData = QByteArray("%PDF-1.7\x00\x01\xff tail", 16);
    m.localFileName = u"factura marzo.pdf"_s;
    m.localError = u"Sin conexión"_s;
    return m;
}

// The snapshot most tests start from. It puts full records beside default ones and has three kinds
// of message list: two messages, one bare message and none.
ConversationsCacheFile fullSnapshot()
{
    ConversationsCacheFile file;
    file.identity = u"pbx.example.com|acme|1001"_s;
    file.userId = 7;
    file.serverTime = u"2024-06-10T08:15:00.123456Z"_s;
    // The default conversation checks that members without a value come back without one.
    file.conversations = {fullConversation(42), Conversation{}};
    ConversationMessage bare;
    bare.conversationId = 43;
    file.messages.insert(u"42"_s, {fullMessage(900, 42), fullMessage(901, 42)});
    file.messages.insert(u"43"_s, {bare});
    // A chat with an empty list is not the same as a chat that is missing; the key has to survive.
    file.messages.insert(u"44"_s, {});
    return file;
}

// Reads the written text with Qt's parser, so the writer is not judged by the cache's own reader
// alone. A parse error is recorded but does not stop the test; the empty object returned then
// makes the later comparisons fail.
QJsonObject parsed(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// A set, so that the order of members does not matter and expected names can be joined with |.
QSet<QString> keysOf(const QJsonObject &o)
{
    const QStringList keys = o.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

} // namespace

TEST(ConversationsCacheFile, ReadsBackEveryFieldOfEveryRecord)
{
    const ConversationsCacheFile file = fullSnapshot();
    const auto read = ConversationsCacheFile::fromJson(file.toJson());
    // Has to stop the test here, since the lines below dereference the result.
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    EXPECT_EQ(*read, file);
    // Spelled out where a mistake would be easy to miss in the whole.
    const ConversationMessage &m = read->messages.value(u"42"_s).at(0);
    EXPECT_EQ(m.localMediaData, fullMessage(900, 42).localMediaData);
    EXPECT_EQ(m.localId, fullMessage(900, 42).localId);
    EXPECT_EQ(m.createdAt.toMSecsSinceEpoch(), 1718000000007);
    // The bare message has no date, and it must come back as an invalid one, not as the zero of
    // some calendar.
    EXPECT_FALSE(read->messages.value(u"43"_s).at(0).createdAt.isValid());
    EXPECT_TRUE(read->messages.contains(u"44"_s));
}

// Texts come back as they were, whatever they hold; dates to the millisecond,
// before 2001 and long after too.
TEST(ConversationsCacheFile, TextsAndDatesSurviveExactly)
{
    // Half of a surrogate pair on its own has no valid UTF-8 form; a plain conversion would put a
    // replacement character in its place. The next line does the same with the low half.
    const QString loneHigh = QString(QChar(0xd83d)) + u"x"_s;
    const QString loneLow = u"y"_s + QString(QChar(0xde00));
    // Besides the escapes JSON names, the list has control characters without a short escape, DEL,
    // characters of two to four UTF-8 bytes, joined emoji, the line separator U+2028 and a text of
    // 5001 characters whose last one is not ASCII.
    const QString texts[] = {u""_s, u"\"\\/\b\f\n\r\t"_s, QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f),
                             u"ñÑáé€漢字"_s, u"👩‍👩‍👧 🇪🇸"_s, loneHigh, loneLow, QString(QChar(0x2028)),
                             QString(5000, u'a') + u"é"_s};
    // 978307200000 is the start of 2001, zero in the file's count. Its neighbours become 0.001,
    // -0.001, 0.01 and 0.1 seconds, where signs and leading zeros are easily lost. The far ends
    // are the first millisecond of year 1 and the last of year 9999.
    const qint64 dates[] = {0, -1, 978307200000, 978307200001, 978307199999, 978307200010, 978307200100,
                            -62135596800000, 253402300799999, 1718000000999};
    ConversationsCacheFile file;
    file.identity = u"||1001"_s;
    qint64 id = 1;
    for (const QString &text : texts) {
        // Each text meets each date: 9 texts by 10 dates give 90 conversations, numbered from 1.
        for (const qint64 date : dates) {
            Conversation c;
            c.id = id++;
            c.contactName = text;
            c.createdAt = QDateTime::fromMSecsSinceEpoch(date, Qt::UTC);
            // One millisecond later, so that swapping the two dates of a record would be noticed;
            // for the largest date it also steps into the year 10000.
            c.lastMessageAt = QDateTime::fromMSecsSinceEpoch(date + 1, Qt::UTC);
            file.conversations.append(c);
        }
    }
    // Keys of the message map are texts as well and need the same care as values.
    file.messages.insert(u"clé ✓"_s, {});
    const auto read = ConversationsCacheFile::fromJson(file.toJson());
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    // The loop indexes both lists by the same number, so a difference in size must stop the test
    // first.
    ASSERT_EQ(read->conversations.size(), file.conversations.size());
    for (qsizetype i = 0; i < file.conversations.size(); ++i) {
        const Conversation &want = file.conversations.at(i);
        const Conversation &got = read->conversations.at(i);
        // The checks by member name the record that differs; the whole comparison after the loop
        // covers the rest.
        EXPECT_EQ(got.contactName, want.contactName) << i;
        EXPECT_EQ(got.createdAt.toMSecsSinceEpoch(), want.createdAt.toMSecsSinceEpoch()) << i;
        EXPECT_EQ(got.lastMessageAt->toMSecsSinceEpoch(), want.lastMessageAt->toMSecsSinceEpoch()) << i;
    }
    EXPECT_EQ(*read, file);
}

// Each record is written in its own JSON form, with the members only this
// computer knows besides; a member the record gains and the cache forgets
// shows up here.
TEST(ConversationsCacheFile, RecordsKeepTheirOwnMemberNames)
{
    const ConversationsCacheFile file = fullSnapshot();
    const QJsonObject root = parsed(file.toJson());
    // Compared as a whole set, so a missing member fails as well as an extra one. The two optional
    // ones are here because fullSnapshot() sets them.
    EXPECT_EQ(keysOf(root), (QSet<QString>{u"version"_s, u"identity"_s, u"userId"_s, u"serverTime"_s,
                                           u"conversations"_s, u"messages"_s}));

    // Each row sets what the cache wrote against the record's own toJson(), and lists the names
    // the cache adds to it. A new local member of a message needs its name added here.
    const struct {
        QJsonObject written;
        QJsonObject own;
        QSet<QString> localOnly;
    } records[] = {
        {root.value("conversations"_L1).toArray().at(0).toObject(), fullConversation(42).toJson(), {}},
        {root.value("messages"_L1).toObject().value("42"_L1).toArray().at(0).toObject(), fullMessage(900, 42).toJson(),
         {u"local_id"_s, u"local_media_data"_s, u"local_file_name"_s, u"local_error"_s}},
    };
    for (const auto &record : records) {
        // The written names must be exactly the record's own and the local ones together.
        EXPECT_EQ(keysOf(record.written), keysOf(record.own) | record.localOnly);
        for (auto it = record.own.begin(); it != record.own.end(); ++it) {
            // Dates are left out of the comparison by value because the cache writes them in its
            // own form, checked below.
            if (it.key().endsWith("_at"_L1))
                continue;
            EXPECT_EQ(record.written.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    // Dates count seconds since 2001-01-01T00:00:00Z.
    const QJsonObject conversation = root.value("conversations"_L1).toArray().at(0).toObject();
    // Works out to 738692800.5, so the half second is checked too.
    EXPECT_DOUBLE_EQ(conversation.value("created_at"_L1).toDouble(), (1717000000500 - 978307200000) / 1000.0);
    EXPECT_EQ(root.value("version"_L1), QJsonValue(1));
}

// The same snapshot as another JSON writer spells it: indented, members in
// another order, numbers and escapes its own way.
TEST(ConversationsCacheFile, ReadsTheTextAsAnyWriterSpellsIt)
{
    const ConversationsCacheFile file = fullSnapshot();
    // Qt keeps object members sorted by name and Indented adds line breaks and spaces, so the
    // reader cannot lean on the layout toJson() produces.
    const QByteArray respelled = QJsonDocument(parsed(file.toJson())).toJson(QJsonDocument::Indented);
    const auto read = ConversationsCacheFile::fromJson(respelled);
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    EXPECT_EQ(*read, file);
}

TEST(ConversationsCacheFile, OptionalMembersAreLeftOutAndMayBeNull)
{
    ConversationsCacheFile file;
    file.identity = u"a|b|c"_s;
    const QJsonObject root = parsed(file.toJson());
    EXPECT_FALSE(root.contains("userId"_L1));
    EXPECT_FALSE(root.contains("serverTime"_L1));

    // An explicit null must read the same as a member left out: the result equals the file above,
    // where neither was set.
    const auto read = ConversationsCacheFile::fromJson(
        R"({"version":1,"identity":"a|b|c","userId":null,"serverTime":null,"conversations":[],"messages":{}})");
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    EXPECT_EQ(*read, file);
}

// A text that is not a whole snapshot is refused with a reason, never
// half-read; members it does not know are passed over.
TEST(ConversationsCacheFile, RefusesTextsThatAreNotAWholeSnapshot)
{
    // A valid text to start from, so that the cut and lengthened cases differ from an accepted one
    // only in that respect.
    const QByteArray good = fullSnapshot().toJson();
    // The rows cover incomplete text, missing members, values of the wrong type and broken JSON.
    // Two concern limits: 200 nested arrays are refused even inside an unknown member, and the
    // 20-digit version is beyond a 64-bit integer, whose largest value has 19 digits.
    const struct {
        const char *what;
        QByteArray json;
    } refused[] = {
        {"empty", ""},
        {"not an object", "[]"},
        {"cut short", good.left(good.size() / 2)},
        {"one byte short", good.chopped(1)},
        {"text after it", good + "x"},
        {"no version", R"({"identity":"a","conversations":[],"messages":{}})"},
        {"no identity", R"({"version":1,"conversations":[],"messages":{}})"},
        {"no conversations", R"({"version":1,"identity":"a","messages":{}})"},
        {"no messages", R"({"version":1,"identity":"a","conversations":[]})"},
        {"version as text", R"({"version":"1","identity":"a","conversations":[],"messages":{}})"},
        {"version with a fraction", R"({"version":1.5,"identity":"a","conversations":[],"messages":{}})"},
        {"conversations as object", R"({"version":1,"identity":"a","conversations":{},"messages":{}})"},
        {"unknown channel", R"({"version":1,"identity":"a","conversations":[{"channel":"fax"}],"messages":{}})"},
        {"id as text", R"({"version":1,"identity":"a","conversations":[{"id":"42"}],"messages":{}})"},
        {"bad local id", R"({"version":1,"identity":"a","conversations":[],"messages":{"1":[{"local_id":"x"}]}})"},
        {"bad local data",
         R"({"version":1,"identity":"a","conversations":[],"messages":{"1":[{"local_media_data":"*"}]}})"},
        {"date as text", R"({"version":1,"identity":"a","conversations":[{"created_at":"2024"}],"messages":{}})"},
        {"missing comma", R"({"version":1 "identity":"a","conversations":[],"messages":{}})"},
        {"trailing comma", R"({"version":1,"identity":"a","conversations":[],"messages":{},})"},
        {"bad escape", R"({"version":1,"identity":"\q","conversations":[],"messages":{}})"},
        {"short \\u escape", R"({"version":1,"identity":"\u12","conversations":[],"messages":{}})"},
        {"open string", R"({"version":1,"identity":"a)"},
        {"nested too deep", "{\"x\":" + QByteArray(200, '[') + QByteArray(200, ']') + "}"},
        {"version out of range", R"({"version":99999999999999999999,"identity":"a","conversations":[],"messages":{}})"},
    };
    for (const auto &c : refused) {
        const auto read = ConversationsCacheFile::fromJson(c.json);
        EXPECT_FALSE(read.has_value()) << c.what;
        // The error may be read only when there is no value, so an accepted text fails above
        // without reaching this check.
        if (!read) {
            EXPECT_FALSE(read.error().description().isEmpty()) << c.what;
        }
    }

    const auto lenient = ConversationsCacheFile::fromJson(
        " {\"later\":{\"a\":[1,-2.5e3,true,false,null,\"\\\"\"]},\"version\":1,\"identity\":\"\\u0061\","
        "\"conversations\":[{\"id\":5,\"new\":[{}]}],\"messages\":{}} \n");
    ASSERT_TRUE(lenient.has_value()) << lenient.error().description().toStdString();
    EXPECT_EQ(lenient->identity, u"a"_s);
    // Guards the access to the first element below.
    ASSERT_EQ(lenient->conversations.size(), 1);
    EXPECT_EQ(lenient->conversations.at(0).id, 5);
}

TEST(ConversationsCacheFile, BelongsOnlyToItsOwnAccount)
{
    const QString identity = u"pbx.example.com|acme|1001"_s;
    // User ids count only when both are known: 7 against 9 is refused, while a missing one on
    // either side is accepted. The identity must match exactly, including case, and a version
    // other than 1 is refused even when all else agrees.
    const struct {
        qint64 version;
        QString asked;
        std::optional<qint64> stored;
        std::optional<qint64> given;
        bool trusted;
    } cases[] = {
        {1, identity, 7, 7, true},
        {1, identity, 7, std::nullopt, true},
        {1, identity, std::nullopt, 9, true},
        {1, identity, std::nullopt, std::nullopt, true},
        {1, identity, 7, 9, false},
        {2, identity, 7, 7, false},
        {0, identity, 7, 7, false},
        {1, u"pbx.example.com|acme|1002"_s, 7, 7, false},
        {1, u"pbx.example.com|other|1001"_s, 7, 7, false},
        {1, u"pbx2.example.com|acme|1001"_s, 7, 7, false},
        {1, u"PBX.example.com|acme|1001"_s, 7, 7, false},
        {1, u"||1001"_s, 7, 7, false},
    };
    for (const auto &c : cases) {
        ConversationsCacheFile file;
        file.version = c.version;
        file.identity = identity;
        file.userId = c.stored;
        // In the failure text -1 stands for a user id that is absent.
        EXPECT_EQ(file.isTrustedFor(c.asked, c.given), c.trusted)
            << c.version << ' ' << c.asked.toStdString() << ' ' << c.stored.value_or(-1) << ' ' << c.given.value_or(-1);
    }
}

TEST(ConversationsCacheFile, IdentityOfThePairedAccount)
{
    const QString service = KeychainManager::service();
    // The parts are joined as server|tenant|SIP user. A missing server or tenant leaves its place
    // empty, as in ||1001, but without a SIP user there is no identity at all.
    const struct {
        const char *what;
        std::optional<QString> sip;
        std::optional<QString> server;
        std::optional<QString> tenant;
        std::optional<QString> identity;
    } cases[] = {
        {"nothing stored", std::nullopt, u"pbx.example.com"_s, u"acme"_s, std::nullopt},
        {"empty SIP user", u""_s, u"pbx.example.com"_s, u"acme"_s, std::nullopt},
        {"SIP user only", u"1001"_s, std::nullopt, std::nullopt, u"||1001"_s},
        {"no server", u"1001"_s, std::nullopt, u"acme"_s, u"|acme|1001"_s},
        {"everything", u"1001"_s, u"pbx.example.com"_s, u"acme"_s, u"pbx.example.com|acme|1001"_s},
    };
    for (const auto &c : cases) {
        // A new store for each row, so that no entry is left over from the one before.
        MemorySecretStore store;
        const auto put = [&](Key key, const std::optional<QString> &value) {
            // An absent value writes no entry, while the empty SIP user is really stored; the two
            // rows must both end without an identity.
            if (value) {
                ASSERT_TRUE(store.set(service, KeychainManager::rawValue(key), *value).has_value());
            }
        };
        put(Key::sipUsername, c.sip);
        put(Key::provisionedServer, c.server);
        put(Key::tenantSubdomain, c.tenant);
        // Made once the store is filled, so it starts from the finished entries.
        KeychainManager keychain(store);
        EXPECT_EQ(ConversationsCacheFile::currentIdentity(keychain), c.identity) << c.what;
    }
}

// An entry the keychain cannot read is not an empty one: an identity made of
// half the account would not match the file and would throw it away.
TEST(ConversationsCacheFile, NoIdentityWhileTheKeychainCannotAnswer)
{
    const QString service = KeychainManager::service();
    // The server is not stored at all here. If its failed read were taken for a missing entry, the
    // result would be |acme|1001 instead of none.
    for (const Key failing : {Key::sipUsername, Key::provisionedServer, Key::tenantSubdomain}) {
        MemorySecretStore store;
        ASSERT_TRUE(store.set(service, KeychainManager::rawValue(Key::sipUsername), u"1001"_s).has_value());
        ASSERT_TRUE(store.set(service, KeychainManager::rawValue(Key::tenantSubdomain), u"acme"_s).has_value());
        // Installed after the entries are written, as it would also refuse the write of the
        // account it blocks. The name is captured by value because the store keeps the function
        // beyond this statement.
        store.setFailurePolicy([account = KeychainManager::rawValue(failing)](MemorySecretStore::Operation,
                                                                              const QString &,
                                                                              const QString &asked)
                                   -> std::optional<SecretStoreError> {
            if (asked == account)
                return SecretStoreError{SecretStoreError::Kind::locked, u"bloqueado"_s};
            // No error for the other accounts, so just one of the three reads fails in each round.
            return std::nullopt;
        });
        KeychainManager keychain(store);
        EXPECT_EQ(ConversationsCacheFile::currentIdentity(keychain), std::nullopt)
            << KeychainManager::rawValue(failing).toStdString();
    }
}

TEST(ConversationsCacheFile, FileNameKeepsLettersNumbersDotsAndDashes)
{
    // Characters that do not fit are dropped, not replaced: "my_app-2" becomes "myapp-2". Accented
    // letters stay. The bold A and the double-struck 1 each take two UTF-16 units, so they survive
    // only if whole code points are examined. An empty identifier gives "app", which keeps the
    // name from having a gap.
    const struct {
        QString identifier;
        QString name;
    } cases[] = {
        {u"com.corvalto.Corvalto"_s, u"conversations-com.corvalto.Corvalto.cache"_s},
        {u"com.acme my_app-2"_s, u"conversations-com.acmemyapp-2.cache"_s},
        {u"es.ñandú.Árbol"_s, u"conversations-es.ñandú.Árbol.cache"_s},
        {u"a/b\\c:d 😀"_s, u"conversations-abcd.cache"_s},
        {u"𝐀𝟙"_s, u"conversations-𝐀𝟙.cache"_s},
        {u""_s, u"conversations-app.cache"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConversationsCacheFile::fileNameFor(c.identifier), c.name) << c.identifier.toStdString();
}
