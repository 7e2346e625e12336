/*
 * Checks how ActivityLogModel turns the entries of an ActivityLogManager into filtered rows, and
 * which signals it sends as entries arrive, fall off a full log or are cleared. The tests write to
 * the log and read the result back from the model, on which they set nothing but filters. Signal
 * spies are created after the filters are set, so they count what the log caused and not the
 * filter change.
 */
#include "model/ActivityLogManager.h"
#include "model/ActivityLogModel.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

using Level = LogEntry::LogLevel;

namespace {

// Member order matters: the log needs the folder and the clock, the model needs the log, and the
// tester needs the model. They are destroyed in reverse, so nothing outlives what it refers to.
class ActivityLogModelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ManualClock clock;
    ActivityLogManager log{dir.path() + QStringLiteral("/CorvaltoOperadora/registros.log"), clock};
    ActivityLogModel model{log};
    // Fatal mode ends the test program as soon as the model breaks the item model contract, even
    // where no expectation looks at it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    void add(const char *message, Level level, const char *source)
    {
        log.log(QString::fromUtf8(message), level, QString::fromUtf8(source));
    }

    // Seven entries from five sources, with every level present. Two messages contain "sip" in
    // different case, while "200 OK registro" has it in its source alone, which tells a message
    // search from a source search.
    void addSample()
    {
        add("REGISTER sip:pbx.example", Level::sent, "SIP");
        add("200 OK registro", Level::received, "SIP");
        add("Llamada entrante de 600123456", Level::info, "CALL");
        add("Sip trunk caído", Level::error, "OP");
        add("Aplicación iniciada", Level::info, "APP");
        add("Transferencia rechazada", Level::warning, "CALL");
        add("mensaje nuevo", Level::received, "chat");
    }

    QStringList messages() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(model.entryAt(row).message);
        return out;
    }
};

TEST_F(ActivityLogModelTest, FiltersCombine)
{
    addSample();
    const QStringList all = messages();
    ASSERT_EQ(all.size(), 7);
    struct Case {
        std::optional<Level> level;
        std::optional<QString> source;
        QString search;
        QStringList expected;
    };
    const auto S = [](const char *s) { return QString::fromUtf8(s); };
    // An empty optional means no filter. The filters combine with "and": error with SIP gives
    // nothing, because the one error comes from OP.
    const Case cases[] = {
        {std::nullopt, std::nullopt, QString(), all},
        {Level::info, std::nullopt, QString(), {S("Llamada entrante de 600123456"), S("Aplicación iniciada")}},
        {std::nullopt, S("CALL"), QString(), {S("Llamada entrante de 600123456"), S("Transferencia rechazada")}},
        {Level::info, S("CALL"), QString(), {S("Llamada entrante de 600123456")}},
        // Only the message is searched, without regard to case; the SIP tag is not.
        {std::nullopt, std::nullopt, S("sip"), {S("REGISTER sip:pbx.example"), S("Sip trunk caído")}},
        {std::nullopt, std::nullopt, S("  \tLLAMADA \t"), {S("Llamada entrante de 600123456")}},
        {std::nullopt, std::nullopt, S("   "), all},
        {Level::warning, std::nullopt, S("   "), {S("Transferencia rechazada")}},
        {std::nullopt, std::nullopt, S("APLICACIÓN"), {S("Aplicación iniciada")}},
        // Sources match exactly.
        {std::nullopt, S("Chat"), QString(), {}},
        {std::nullopt, S("chat"), QString(), {S("mensaje nuevo")}},
        {Level::error, S("SIP"), QString(), {}},
    };
    // All three filters are set for each case, so none carries over from the case before.
    for (const Case &c : cases) {
        model.setFilterLevel(c.level);
        model.setFilterSource(c.source);
        model.setSearch(c.search);
        EXPECT_EQ(messages(), c.expected) << c.search.toStdString() << " / " << c.source.value_or(QString()).toStdString();
    }
}

// Spaces and tabs around a search are dropped, but a line break is not. Were it trimmed, "primera"
// would match both messages.
TEST_F(ActivityLogModelTest, LineBreaksInTheSearchAreKept)
{
    add("primera\nsegunda", Level::info, "APP");
    add("primera segunda", Level::info, "APP");
    model.setSearch(QStringLiteral("primera\n"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("primera\nsegunda")});
}

TEST_F(ActivityLogModelTest, NewEntriesInsertAtTheEndOnlyWhenTheyPass)
{
    model.setFilterSource(QStringLiteral("SIP"));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    add("INVITE", Level::sent, "SIP");
    add("otra cosa", Level::info, "APP");
    add("BYE", Level::sent, "SIP");
    // INVITE and BYE each insert a row; the APP entry adds to the total of 3 but sends no row
    // signal.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("INVITE"), QStringLiteral("BYE")}));
    EXPECT_EQ(model.totalCount(), 3);
}

TEST_F(ActivityLogModelTest, FullLogDropsTheOldestRowsAndKeepsTheCountSteady)
{
    // Fills the log to its 500 entries: even ones from APP, odd ones from SIP, so 250 pass the
    // filter and the oldest entry is an APP one.
    for (int i = 0; i < ActivityLogManager::maxEntries; ++i)
        add(i % 2 ? "impar" : "par", Level::info, i % 2 ? "SIP" : "APP");
    model.setFilterSource(QStringLiteral("APP"));
    ASSERT_EQ(model.rowCount(), 250);
    EXPECT_EQ(model.entryAt(0).id, log.entries().first().id);

    QSignalSpy total(&model, &ActivityLogModel::totalCountChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    add("nueva", Level::info, "APP"); // drops entry 0, an APP one
    // One entry went and one came, so the total is still 500 and no change is announced, although
    // a row was removed.
    EXPECT_EQ(total.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 250);
    EXPECT_EQ(model.entryAt(249).message, QStringLiteral("nueva"));
    add("otra", Level::info, "SIP"); // drops a SIP one: no row leaves
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.totalCount(), 500);
    // Every shown row still points at a live entry of the right source.
    for (int row = 0; row < model.rowCount(); ++row)
        ASSERT_EQ(model.entryAt(row).source, QStringLiteral("APP"));
    // The newest entry is from SIP and hidden, so it has no row; the one before it is "nueva", the
    // last of the 250 rows.
    EXPECT_EQ(model.rowOf(log.entries().last().id), -1);
    EXPECT_EQ(model.rowOf(log.entries()[log.entries().size() - 2].id), 249);
}

TEST_F(ActivityLogModelTest, ClearingTheListKeepsFiltersAndFollowsNewEvents)
{
    addSample();
    model.setFilterSource(QStringLiteral("SIP"));
    QSignalSpy total(&model, &ActivityLogModel::totalCountChanged);
    log.clearEntries();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.totalCount(), 0);
    EXPECT_TRUE(model.sources().isEmpty());
    EXPECT_EQ(model.filterSource(), QStringLiteral("SIP"));
    // Seven entries went, but the total is announced once.
    EXPECT_EQ(total.count(), 1);
    add("REGISTER", Level::sent, "SIP");
    add("x", Level::info, "APP");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("REGISTER")});
    EXPECT_EQ(model.data(model.index(0), ActivityLogModel::SourceRole), QStringLiteral("SIP"));
    EXPECT_EQ(model.data(model.index(0), ActivityLogModel::LevelRole), int(Level::sent));
}

TEST_F(ActivityLogModelTest, SourcesOfTheWholeLogInCodeOrder)
{
    addSample();
    model.setFilterLevel(Level::error);
    // The level filter leaves just the OP entry visible, yet all five sources are listed. Code
    // order puts capitals before small letters, so "chat" follows "SIP".
    EXPECT_EQ(model.sources(), (QStringList{QStringLiteral("APP"), QStringLiteral("CALL"), QStringLiteral("OP"),
                                            QStringLiteral("SIP"), QStringLiteral("chat")}));
}

TEST_F(ActivityLogModelTest, ModelBuiltOnAFilledLogShowsIt)
{
    addSample();
    // The fixture's model was built on an empty log; this second one must read what is already
    // there and then follow the same log.
    ActivityLogModel late(log);
    EXPECT_EQ(late.rowCount(), 7);
    add("más", Level::info, "APP");
    EXPECT_EQ(late.rowCount(), 8);
    EXPECT_EQ(late.entryAt(7).message, QStringLiteral("más"));
}

} // namespace
