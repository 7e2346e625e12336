/*
 * Checks what an explicit disconnect leaves behind and how socket events convert to and from JSON.
 * The manager never connects here, so its test looks at the state, the signal count and the log
 * entries, which arrive through the event loop. The event tests decode with
 * WebSocketEvent::fromJson, compare the stored AnyCodable values, and encode again with toJson to
 * show that nothing was lost.
 */
#include "api/WebSocketManager.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(WebSocketManager, DisconnectPublishesAndLogsEveryTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ManualClock clock;
    ActivityLogManager log(dir.filePath(u"activity.log"_s), clock);
    WebSocketManager manager(log);
    QSignalSpy published(&manager, &WebSocketManager::isConnectedChanged);
    // Taken after the log and manager are built, so entries written during construction do not
    // upset the count.
    const auto before = log.entries().size();
    manager.disconnect();
    // Nothing changes on this second call, yet it has to emit and log again; an early return for
    // an already closed socket would fail the counts below.
    manager.disconnect();
    EXPECT_EQ(published.size(), 2);
    EXPECT_FALSE(manager.isConnected());
    EXPECT_FALSE(manager.hasTask());
    EXPECT_FALSE(manager.hasPingTimer());
    EXPECT_EQ(manager.reconnectAttempts(), 0);
    EXPECT_FALSE(manager.lastEvent());
    // The log entries land after disconnect() returned, on the main thread.
    EXPECT_EQ(log.entries().size(), before);
    QCoreApplication::processEvents();
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries.back().message, u"Disconnected"_s);
    EXPECT_EQ(entries.back().source, u"WS"_s);
    EXPECT_EQ(entries.back().level, LogEntry::LogLevel::info);
}

TEST(WebSocketEvent, DecodesFreeFormValues)
{
    const auto event = WebSocketEvent::fromJson(QJsonDocument::fromJson(
        R"({"event":"x","data":{"i":3,"d":2.5,"t":"hola","b":true,"n":null,"l":[1],"o":{}}})").object());
    ASSERT_TRUE(event);
    const auto &d = *event->data;
    EXPECT_EQ(d[u"i"_s].value, (AnyCodable{qint64(3)}).value);
    EXPECT_EQ(d[u"d"_s].value, (AnyCodable{2.5}).value);
    EXPECT_EQ(d[u"t"_s].value, (AnyCodable{u"hola"_s}).value);
    EXPECT_EQ(d[u"b"_s].value, (AnyCodable{true}).value);
    // Null, arrays and objects have no form of their own here and all come out as an empty string.
    for (const char *empty : {"n", "l", "o"})
        EXPECT_EQ(d[QString::fromLatin1(empty)].value, (AnyCodable{QString()}).value) << empty;

    const auto bare = WebSocketEvent::fromJson(QJsonDocument::fromJson(R"({"event":"ping"})").object());
    ASSERT_TRUE(bare);
    // Missing data stays missing in both directions; it does not turn into an empty object.
    EXPECT_FALSE(bare->data);
    EXPECT_EQ(bare->toJson(), QJsonDocument::fromJson(R"({"event":"ping"})").object());

    // The event name has to be present and a string, and data, when present, has to be an object.
    const char *bad[] = {R"({"data":{}})", R"({"event":1})", R"({"event":"x","data":[1]})"};
    for (const char *json : bad)
        EXPECT_FALSE(WebSocketEvent::fromJson(QJsonDocument::fromJson(json).object())) << json;
}

TEST(WebSocketEvent, WholeNumbersAreReadExactly)
{
    // Past 2^53 a double cannot hold every integer; the event keeps the one sent.
    const auto event = WebSocketEvent::fromJson(QJsonDocument::fromJson(
        R"({"event":"x","data":{"big":9007199254740993,"max":9223372036854775807,"min":-9223372036854775808,)"
        R"("whole":2.0,"huge":1e300,"half":2.5}})").object());
    ASSERT_TRUE(event);
    const auto &d = *event->data;
    // 9007199254740993 is 2^53 + 1 and would come back as 9007199254740992 if it passed through a
    // double. 2.0 is whole and fits, so it is read as the integer 2; 1e300 is beyond qint64 and
    // stays a double.
    const std::pair<const char *, AnyCodable> expected[] = {
        {"big", AnyCodable{qint64(9007199254740993)}},
        {"max", AnyCodable{std::numeric_limits<qint64>::max()}},
        {"min", AnyCodable{std::numeric_limits<qint64>::min()}},
        {"whole", AnyCodable{qint64(2)}},
        {"huge", AnyCodable{1e300}},
        {"half", AnyCodable{2.5}},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(d[QString::fromLatin1(key)].value, value.value) << key;
    // And they go back out unchanged.
    EXPECT_EQ(QJsonDocument(event->toJson()).toJson(QJsonDocument::Compact).contains("\"big\":9007199254740993"), true);
    EXPECT_EQ(*WebSocketEvent::fromJson(event->toJson()), *event);
}
