// LibsecretStore against a real gnome-keyring on a private session bus.
#include "platform/SecretStore.h"
#include "support/KeyringSession.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <cstdlib>

#include <gio/gio.h>

namespace {

using Kind = SecretStoreError::Kind;

QString describe(const SecretStoreError &error)
{
    return error.description();
}

// Gives each test a store of its own and the shared keyring session, whose daemon SetUp makes sure
// is running. Items are not deleted afterwards; tests stay apart because the service name carries
// the test's name. Tests reach the keyring by two ways: through the store, which is what they
// check, and through the session, which plants items, counts them, or locks and stops the daemon
// behind the store's back.
class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto session = KeyringSession::shared();
        // A fatal failure here skips the test's body, but GoogleTest still calls TearDown, which
        // is why that method has to cope with a null keyring.
        ASSERT_TRUE(session.has_value()) << session.error().toStdString();
        keyring = *session;
        // A test that stopped or locked the keyring leaves it restarted.
        ASSERT_TRUE(keyring->startDaemon().has_value());
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test named AbsentIsNotAnError, for example, works under
        // com.corvalto.test.AbsentIsNotAnError. A new test gets its own names without further care
        // as long as its name is unique in this fixture.
        service = QStringLiteral("com.corvalto.test.") + QString::fromLatin1(info->name());
    }

    void TearDown() override
    {
        if (!keyring)
            return;
        auto locked = keyring->defaultCollectionLocked();
        // Restarts the daemon if it is down, if its lock state could not be read, or if it is
        // locked. The order matters: the last test reads the value and may run only once the one
        // before it has found that there is one.
        if (!keyring->daemonRunning() || !locked || *locked) {
            keyring->stopDaemon();
            ASSERT_TRUE(keyring->startDaemon().has_value());
        }
    }

    // Asks the keyring directly, so a count does not depend on the store under test. A failed
    // search gives -1, which no caller can mistake for zero items. The check inside is an EXPECT
    // because ASSERT cannot be used in a method that returns a value.
    qsizetype itemCount(const QString &svc, const QString &account) const
    {
        const auto paths = keyring->itemPaths({{QStringLiteral("service"), svc}, {QStringLiteral("account"), account}});
        EXPECT_TRUE(paths.has_value());
        return paths ? paths->size() : -1;
    }

    // Null until SetUp has obtained the session. The fixture borrows it and does not delete it.
    KeyringSession *keyring = nullptr;
    QString service;
    LibsecretStore store;
};

TEST_F(SecretStoreTest, StoredTextsReadBackExactly)
{
    const struct {
        const char *account;
        QString value;
    } cases[] = {
        {"plain", QStringLiteral("eyJhbGciOiJIUzI1NiJ9.payload.signature")},
        {"empty", QString()},
        {"unicode", QStringLiteral("contraseña ñandú 日本語 🔐")},
        {"spaces_and_lines", QStringLiteral("  a b\n\tc  ")},
        {"long", QString(8192, QLatin1Char('x'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.account);
        const QString account = QLatin1String(c.account);
        const auto stored = store.set(service, account, c.value);
        ASSERT_TRUE(stored.has_value()) << describe(stored.error()).toStdString();
        const auto read = store.get(service, account);
        ASSERT_TRUE(read.has_value()) << describe(read.error()).toStdString();
        // The answer has two layers: the outer one says whether the read worked, the inner one
        // whether an item exists. An empty text must fill both.
        ASSERT_TRUE(read->has_value()) << "a stored empty text must not read as absent";
        // QString compares a null and an empty text as equal, so the empty case accepts either
        // form.
        EXPECT_EQ(**read, c.value);
    }
}

TEST_F(SecretStoreTest, WritingAgainReplacesTheItemInPlace)
{
    const QString account = QStringLiteral("refresh_token");
    ASSERT_TRUE(store.set(service, account, QStringLiteral("first")).has_value());
    ASSERT_TRUE(store.set(service, account, QStringLiteral("second")).has_value());

    // Reading back could not tell a replaced item from a second one beside it; the count can.
    EXPECT_EQ(itemCount(service, account), 1);
    const auto read = store.get(service, account);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value_or(QString()), QStringLiteral("second"));
}

TEST_F(SecretStoreTest, AbsentIsNotAnError)
{
    const auto read = store.get(service, QStringLiteral("never_stored"));
    ASSERT_TRUE(read.has_value()) << describe(read.error()).toStdString();
    EXPECT_FALSE(read->has_value());

    const auto removed = store.remove(service, QStringLiteral("never_stored"));
    ASSERT_TRUE(removed.has_value()) << describe(removed.error()).toStdString();
    // The flag tells whether something was deleted, so a removal with nothing to remove succeeds
    // and answers false.
    EXPECT_FALSE(*removed);
}

TEST_F(SecretStoreTest, RemoveDeletesTheItem)
{
    const QString account = QStringLiteral("auth_token");
    ASSERT_TRUE(store.set(service, account, QStringLiteral("token")).has_value());
    const auto removed = store.remove(service, account);
    ASSERT_TRUE(removed.has_value());
    EXPECT_TRUE(*removed);
    EXPECT_EQ(itemCount(service, account), 0);
    const auto read = store.get(service, account);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
}

// Three items: A and B share the account name, A and C share the service. Removing A by only one
// of the two attributes would take B or C with it.
TEST_F(SecretStoreTest, ServicesAndAccountsAreKeptApart)
{
    const QString other = service + QStringLiteral(".other");
    const QString account = QStringLiteral("mac_device_id");
    ASSERT_TRUE(store.set(service, account, QStringLiteral("A")).has_value());
    ASSERT_TRUE(store.set(other, account, QStringLiteral("B")).has_value());
    ASSERT_TRUE(store.set(service, QStringLiteral("sip_password"), QStringLiteral("C")).has_value());

    ASSERT_TRUE(store.remove(service, account).has_value());
    const auto kept = store.get(other, account);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value_or(QString()), QStringLiteral("B"));
    const auto sibling = store.get(service, QStringLiteral("sip_password"));
    ASSERT_TRUE(sibling.has_value());
    EXPECT_EQ(sibling->value_or(QString()), QStringLiteral("C"));
}

TEST_F(SecretStoreTest, ItemsOfOtherApplicationsAreNotOurs)
{
    // Same attributes, but not written under our schema.
    ASSERT_TRUE(keyring->storeRaw({{QStringLiteral("service"), service}, {QStringLiteral("account"), QStringLiteral("a")}},
                                  "foreign")
                    .has_value());
    // A search by service and account alone would find the planted item. It lacks the xdg:schema
    // attribute, and that has to be enough for the store to report nothing stored.
    const auto read = store.get(service, QStringLiteral("a"));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
}

TEST_F(SecretStoreTest, BytesThatAreNotTextAreAnError)
{
    // Carries the schema name, so the store does find this item. The bytes 0xff and 0xfe never
    // occur in UTF-8, so it cannot be decoded, and the read must say so instead of returning
    // replacement characters.
    ASSERT_TRUE(keyring
                    ->storeRaw({{QStringLiteral("xdg:schema"), LibsecretStore::schemaName()},
                                {QStringLiteral("service"), service},
                                {QStringLiteral("account"), QStringLiteral("garbled")}},
                               QByteArray("\xff\xfe\x80 token"))
                    .has_value());
    const auto read = store.get(service, QStringLiteral("garbled"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, Kind::invalidData);
}

// A locked keyring hides its items; that must read as a failure, never as
// "not stored", or a linked computer looks unlinked after log-in.
TEST_F(SecretStoreTest, LockedCollectionFailsInsteadOfLookingEmpty)
{
    const QString account = QStringLiteral("is_provisioned");
    ASSERT_TRUE(store.set(service, account, QStringLiteral("true")).has_value());
    // Locked only after the value is in, since the same store call is refused further down.
    ASSERT_TRUE(keyring->lockDefaultCollection().has_value());
    // A failed query counts as unlocked here, so the test stops instead of going on without
    // knowing the state.
    ASSERT_TRUE(keyring->defaultCollectionLocked().value_or(false));

    const auto read = store.get(service, account);
    // GoogleTest evaluates the streamed message only when the assertion fails, which here means
    // that there is a value to read. Outside that message the dereference would be invalid.
    ASSERT_FALSE(read.has_value()) << "read as " << read->value_or(QStringLiteral("(absent)")).toStdString();
    EXPECT_EQ(read.error().kind, Kind::locked);

    // Writes a text different from the stored one, so that a write that got through in spite of
    // its error would show after the restart. A removal that got through would show there as an
    // absent item.
    const auto written = store.set(service, account, QStringLiteral("false"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, Kind::locked);

    const auto removed = store.remove(service, account);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().kind, Kind::locked);

    // Nor may the one-time move call a hidden item "nothing to move".
    const auto kept = store.keepInDefaultCollection(service, account);
    ASSERT_FALSE(kept.has_value()) << "answered " << *kept;
    EXPECT_EQ(kept.error().kind, Kind::locked);

    // Unlocked again (the daemon restarts with the login password), the value
    // is there, unchanged by the refused write.
    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value());
    const auto after = store.get(service, account);
    ASSERT_TRUE(after.has_value()) << describe(after.error()).toStdString();
    EXPECT_EQ(after->value_or(QString()), QStringLiteral("true"));
}

// The three numbers tell the steps apart: 1001 is stored while the daemon runs, 1002 is refused
// while it is down, and 1003 goes in after the restart. One store object serves throughout, so it
// has to recover without being built again.
TEST_F(SecretStoreTest, MissingServiceFailsAndTheStoreRecovers)
{
    const QString account = QStringLiteral("sip_username");
    ASSERT_TRUE(store.set(service, account, QStringLiteral("1001")).has_value());
    keyring->stopDaemon();

    const auto read = store.get(service, account);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, Kind::unavailable) << describe(read.error()).toStdString();
    const auto written = store.set(service, account, QStringLiteral("1002"));
    ASSERT_FALSE(written.has_value());
    const auto removed = store.remove(service, account);
    ASSERT_FALSE(removed.has_value());

    // Same process, new daemon: libsecret's old session is useless now.
    ASSERT_TRUE(keyring->startDaemon().has_value());
    const auto after = store.get(service, account);
    ASSERT_TRUE(after.has_value()) << describe(after.error()).toStdString();
    // Finding 1001 shows that the item outlived the daemon and that neither the refused write nor
    // the refused removal took effect later.
    EXPECT_EQ(after->value_or(QString()), QStringLiteral("1001"));
    EXPECT_TRUE(store.set(service, account, QStringLiteral("1003")).has_value());
}

// GDBus ends a process whose session bus closes, unless told otherwise; a
// desktop session ending under a call must give errors, not a kill.
TEST_F(SecretStoreTest, LostBusIsAnErrorNotTheEndOfTheProcess)
{
    // In this style the child starts the test program anew and runs this test from the beginning,
    // SetUp included. The default style merely forks, and the child would then lack the threads
    // GDBus runs and share the parent's bus connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code names the step that went wrong: 2 the first write, 4 no bus
    // connection, 5 no closed notice within ten seconds, 3 a call that succeeded or a read with
    // the wrong kind of error. Being killed by GDBus matches none of these and fails the test too.
    // The bus is stopped in the child only, so the parent's session stays usable.
    EXPECT_EXIT(
        {
            // Runs in a fresh child process with a keyring session of its own.
            const QString account = QStringLiteral("auth_token");
            if (!store.set(service, account, QStringLiteral("tok")))
                std::_Exit(2);
            // The store's bus: GDBus keeps one per process. Its "closed" notice
            // arrives through the main loop, where GDBus's own handler would
            // end the process before this one runs.
            GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (!bus)
                std::_Exit(4);
            bool closed = false;
            const auto onClosed = +[](GDBusConnection *, gboolean, GError *, gpointer seen) {
                *static_cast<bool *>(seen) = true;
            };
            g_signal_connect_after(bus, "closed", G_CALLBACK(onClosed), &closed);
            keyring->stopBus();
            const auto read = store.get(service, account);
            const auto written = store.set(service, account, QStringLiteral("tok2"));
            if (!QTest::qWaitFor([&closed] { return closed; }, 10000))
                std::_Exit(5);
            g_object_unref(bus);
            std::_Exit(!read && !written && read.error().kind == Kind::unavailable ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretStoreTest, KeepInDefaultCollectionMovesStrayCopies)
{
    const QString account = QStringLiteral("auth_token");
    const QMap<QString, QString> attributes{{QStringLiteral("xdg:schema"), LibsecretStore::schemaName()},
                                            {QStringLiteral("service"), service},
                                            {QStringLiteral("account"), account}};
    // An item left in the session-only collection, as if by an older build.
    ASSERT_TRUE(keyring->storeRaw(attributes, "old-token", QStringLiteral("session")).has_value());
    // Taken before the move, to compare with where the item ends up.
    const auto defaultPath = keyring->defaultCollectionPath();
    ASSERT_TRUE(defaultPath.has_value());

    const auto moved = store.keepInDefaultCollection(service, account);
    ASSERT_TRUE(moved.has_value()) << describe(moved.error()).toStdString();
    EXPECT_TRUE(*moved);

    const auto paths = keyring->itemPaths(attributes);
    ASSERT_TRUE(paths.has_value());
    // One item means that the session copy is gone and not just duplicated into the default
    // collection.
    ASSERT_EQ(paths->size(), 1);
    // The slash keeps a collection whose path merely starts the same from matching: a default path
    // ending in /login must not accept an item under /login2.
    EXPECT_TRUE(paths->constFirst().startsWith(*defaultPath + QLatin1Char('/'))) << paths->constFirst().toStdString();
    const auto read = store.get(service, account);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value_or(QString()), QStringLiteral("old-token"));

    // Second run: nothing left to move; an absent item is not a failure.
    const auto again = store.keepInDefaultCollection(service, account);
    ASSERT_TRUE(again.has_value());
    // False means that there was nothing to move, which sets it apart from an error. The call can
    // therefore be repeated at no cost to the stored item.
    EXPECT_FALSE(*again);
    const auto absent = store.keepInDefaultCollection(service, QStringLiteral("never_stored"));
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(*absent);
}

TEST_F(SecretStoreTest, KeepInDefaultCollectionPrefersTheDefaultCopy)
{
    const QString account = QStringLiteral("refresh_token");
    const QMap<QString, QString> attributes{{QStringLiteral("xdg:schema"), LibsecretStore::schemaName()},
                                            {QStringLiteral("service"), service},
                                            {QStringLiteral("account"), account}};
    ASSERT_TRUE(store.set(service, account, QStringLiteral("current")).has_value());
    // Plants a second item with the same attributes but an older text in the session collection,
    // so the store has two candidates for one account.
    ASSERT_TRUE(keyring->storeRaw(attributes, "stale", QStringLiteral("session")).has_value());

    const auto moved = store.keepInDefaultCollection(service, account);
    ASSERT_TRUE(moved.has_value()) << describe(moved.error()).toStdString();
    // The stray copy has to go even though its text is not used. Which flag the call answers with
    // is left open here; only its success is required.
    EXPECT_EQ(itemCount(service, account), 1);
    const auto read = store.get(service, account);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value_or(QString()), QStringLiteral("current"));
}

// The start's one read: every account of the service with its text, the
// default collection's copy over a stray one, a text that is not UTF-8 named
// apart, and nothing of another service.
TEST_F(SecretStoreTest, ReadServiceGathersEveryAccountOnce)
{
    const QHash<QString, QString> texts{{QStringLiteral("auth_token"), QStringLiteral("eyJ.payload.sig")},
                                       {QStringLiteral("sip_password"), QStringLiteral("contraseña 🔐")},
                                       {QStringLiteral("empty"), QString()}};
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        ASSERT_TRUE(store.set(service, it.key(), it.value()).has_value());
    // Builds the attributes an item needs to pass for one of the store's own, schema name
    // included. Without that name the planted items would be passed over and the checks below
    // would prove nothing about them.
    const auto raw = [this](const QString &account) {
        return QMap<QString, QString>{{QStringLiteral("xdg:schema"), LibsecretStore::schemaName()},
                                      {QStringLiteral("service"), service},
                                      {QStringLiteral("account"), account}};
    };
    // This account now has two copies. The result must hold the one written through the store, and
    // the leftover must raise the strayCopies flag.
    ASSERT_TRUE(keyring->storeRaw(raw(QStringLiteral("auth_token")), "stale", QStringLiteral("session")).has_value());
    ASSERT_TRUE(keyring->storeRaw(raw(QStringLiteral("garbled")), QByteArray("\xff\xfe\x80")).has_value());
    ASSERT_TRUE(store.set(service + QStringLiteral(".other"), QStringLiteral("auth_token"), QStringLiteral("x"))
                    .has_value());

    const auto read = store.readService(service);
    ASSERT_TRUE(read.has_value()) << describe(read.error()).toStdString();
    // Compares keys and texts in both directions: the map must hold exactly the three pairs above.
    // The text "stale", the "x" of the other service or an entry for the garbled account would
    // each break the equality.
    EXPECT_TRUE(read->values == texts) << read->values.size() << " values read";
    // One undecodable item does not fail the whole read, unlike a get of that same account, which
    // answers with invalidData. It is listed by name and the others are still returned.
    EXPECT_EQ(read->unreadable, QSet<QString>{QStringLiteral("garbled")});
    EXPECT_TRUE(read->strayCopies);

    // A service with no items is a success with an empty result. The name extends the one used
    // above, so matching services by prefix the wrong way round would show here.
    const auto none = store.readService(service + QStringLiteral(".never"));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->values.isEmpty());
    EXPECT_FALSE(none->strayCopies);
}

// Locked, the read fails rather than answering "nothing stored"; unlocked
// again, it reads what was there.
TEST_F(SecretStoreTest, ReadServiceOfALockedCollectionFails)
{
    ASSERT_TRUE(store.set(service, QStringLiteral("is_provisioned"), QStringLiteral("true")).has_value());
    ASSERT_TRUE(keyring->lockDefaultCollection().has_value());
    const auto read = store.readService(service);
    // As in the single read, the message touches the result only if the assertion fails, when
    // there is a result to count.
    ASSERT_FALSE(read.has_value()) << read->values.size() << " values read";
    EXPECT_EQ(read.error().kind, Kind::locked);

    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value());
    // Read with the same store object that has just been refused, so the earlier failure must not
    // stick.
    const auto after = store.readService(service);
    ASSERT_TRUE(after.has_value()) << describe(after.error()).toStdString();
    EXPECT_EQ(after->values.value(QStringLiteral("is_provisioned")), QStringLiteral("true"));
}

} // namespace
