/*
 * Emits the engine's signals by hand, with no real call, and checks what wireSIPEngine has
 * connected them to: a recorded call must land in the history and an error text in the notices.
 * The history is a separate store built in a temporary folder, while the engine and notices come
 * from the fixture.
 */
#include "AppFixture.h"

#include "app/Application.h"
#include "calls/CallHistoryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The engine knows neither the history nor the notices: what it announces
// must reach both once the application has wired it.
TEST_F(AppTest, EngineSignalsReachTheLocalHistoryAndTheNotices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CallHistoryStore::Environment env;
    env.provisioned = [] { return true; };
    env.demoActive = [] { return false; };
    env.sipUsername = [] { return std::optional<QString>(); };
    env.clock = &m_clock;
    env.log = &m_services->log();
    env.folder = dir.filePath(QStringLiteral("Corvalto"));
    CallHistoryStore history(env);
    wireSIPEngine(*m_sip, history, *m_notices);

    // Begins 30 seconds ago, in keeping with the duration of 30 sent along.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-30);
    Q_EMIT m_sip->callRecorded(QStringLiteral("2002"), QStringLiteral("Ana"), CallDirection::outbound,
                               CallStatus::answered, start, 30);
    // ASSERT stops the test here, since constFirst() needs a list that is not empty.
    ASSERT_EQ(history.localRecords().size(), 1);
    const CallRecord &record = history.localRecords().constFirst();
    EXPECT_EQ(record.calleeNumber, QStringLiteral("2002"));
    EXPECT_EQ(record.direction, CallDirection::outbound);
    EXPECT_EQ(record.status, CallStatus::answered);
    EXPECT_EQ(record.duration, 30);

    Q_EMIT m_sip->callErrorNoticeRequested(QStringLiteral("Ocupado"));
    ASSERT_EQ(m_notices->items().size(), 1);
    EXPECT_EQ(m_notices->items().constFirst().text, QStringLiteral("Ocupado"));
    EXPECT_EQ(m_notices->items().constFirst().kind, Notice::Kind::error);
}

} // namespace
