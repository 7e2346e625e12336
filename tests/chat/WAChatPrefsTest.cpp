// The agent's chat marks, stored in the settings of the test's private home
// under the tenant the keychain names (a keychain over an in-memory store,
// and once over the desktop's keyring).
#include "chat/WAChatPrefs.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "session/KeychainManager.h"
#include "support/KeyringSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using Key = KeychainManager::Key;

namespace {

// Bytes that no save writes: still there afterwards means nothing was saved.
const QByteArray untouched = "{\"sin\":\"guardar\"}";

class WAChatPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }

    void setTenant(const std::optional<QString> &tenant)
    {
        if (tenant) {
            ASSERT_TRUE(keychain.set(*tenant, Key::tenantSubdomain).has_value());
        } else {
            ASSERT_TRUE(keychain.remove(Key::tenantSubdomain).has_value());
        }
    }
    static QVariant storedValue(const QString &key) { return QSettings().value(key); }
    static void store(const QString &key, const QByteArray &bytes) { QSettings().setValue(key, bytes); }
    // The stored marks of a key, read as a plain JSON object.
    static QJsonObject storedObject(const QString &key)
    {
        return QJsonDocument::fromJson(storedValue(key).toByteArray()).object();
    }
    static QList<qint64> sortedIds(const QSet<qint64> &ids)
    {
        QList<qint64> list(ids.cbegin(), ids.cend());
        std::sort(list.begin(), list.end());
        return list;
    }

    MemorySecretStore secrets;
    KeychainManager keychain{secrets};
    const QString acme = WAChatPrefs::defaultsKey(u"acme"_s);
};

} // namespace

TEST_F(WAChatPrefsTest, MarksGoUnderTheKeyOfTheKeychainsTenant)
{
    const std::pair<std::optional<QString>, QString> cases[] = {
        {u"acme"_s, u"wa_chat_prefs_v1_acme"_s},
        {u"clinica-sol"_s, u"wa_chat_prefs_v1_clinica-sol"_s},
        {std::nullopt, u"wa_chat_prefs_v1_default"_s},
        {u""_s, u"wa_chat_prefs_v1_"_s},
    };
    for (const auto &[tenant, key] : cases) {
        QSettings().clear();
        setTenant(tenant);
        WAChatPrefs prefs(keychain);
        EXPECT_EQ(prefs.currentKey(), key);
        prefs.toggleMute(4);

        EXPECT_EQ(QSettings().allKeys(), QStringList{key});
        // The data value is the JSON's bytes, not a text.
        const QVariant value = storedValue(key);
        EXPECT_EQ(value.typeId(), QMetaType::QByteArray) << key.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(value.toByteArray()).object(),
                  QJsonObject({{u"pinned"_s, QJsonArray()}, {u"muted"_s, QJsonArray{4}},
                               {u"markedUnread"_s, QJsonArray()}}))
            << key.toStdString();
    }
}

TEST_F(WAChatPrefsTest, PinsNewestFirstAndRefuseAFourth)
{
    setTenant(u"acme"_s);
    WAChatPrefs prefs(keychain);
    QSignalSpy pinnedChanged(&prefs, &WAChatPrefs::pinnedChanged);
    struct Step {
        qint64 id;
        bool accepted;
        QList<qint64> pinned;
    };
    const Step steps[] = {
        {5, true, {5}},
        {7, true, {7, 5}},
        {9, true, {9, 7, 5}},
        {11, false, {9, 7, 5}},
        {7, true, {9, 5}},
        {11, true, {11, 9, 5}},
        {5, true, {11, 9}},
    };
    for (const Step &step : steps) {
        const QVariant before = storedValue(acme);
        const qsizetype signalsBefore = pinnedChanged.count();
        EXPECT_EQ(prefs.togglePin(step.id), step.accepted) << step.id;
        EXPECT_EQ(prefs.pinned(), step.pinned) << step.id;
        EXPECT_EQ(prefs.isPinned(step.id), step.pinned.contains(step.id)) << step.id;
        const auto stored = WAChatPrefs::Stored::fromBytes(storedValue(acme).toByteArray());
        ASSERT_TRUE(stored) << step.id;
        EXPECT_EQ(stored->pinned, step.pinned) << step.id;
        if (step.accepted) {
            EXPECT_EQ(pinnedChanged.count(), signalsBefore + 1) << step.id;
        } else {
            EXPECT_EQ(storedValue(acme), before) << "a refused pin saved";
            EXPECT_EQ(pinnedChanged.count(), signalsBefore) << "a refused pin announced a change";
        }
    }
}

TEST_F(WAChatPrefsTest, OnlyACompleteStoredFormIsRead)
{
    setTenant(u"acme"_s);
    store(acme, R"({"pinned": [1], "muted": [2], "markedUnread": [3]})");
    WAChatPrefs prefs(keychain);
    ASSERT_EQ(prefs.pinned(), QList<qint64>{1});

    struct Case {
        QVariant stored;
        bool read;
        QList<qint64> pinned;
        QList<qint64> muted;
        QList<qint64> markedUnread;
    };
    const Case cases[] = {
        // Read as it is: neither the length nor repeats of "pinned" corrected.
        {QByteArray(R"({"pinned": [3, 1, 2, 4], "muted": [8, 6], "markedUnread": []})"), true, {3, 1, 2, 4}, {6, 8},
         {}},
        {QByteArray(R"({"pinned": [5, 5], "muted": [], "markedUnread": [7, 7]})"), true, {5, 5}, {}, {7}},
        {QByteArray(R"({"markedUnread": [9007199254740993], "muted": [-4], "pinned": [], "otro": true})"), true, {},
         {-4}, {9007199254740993}},
        // Written as text by hand or by an older build: the same bytes.
        {QVariant(u"{\"pinned\": [12], \"muted\": [], \"markedUnread\": []}"_s), true, {12}, {}, {}},
        {QByteArray(R"({"pinned": [3], "muted": [4]})"), false, {}, {}, {}},
        {QByteArray(R"({"pinned": [3], "muted": [1.5], "markedUnread": []})"), false, {}, {}, {}},
        {QByteArray(R"({"pinned": [3], "muted": ["4"], "markedUnread": []})"), false, {}, {}, {}},
        {QByteArray(R"({"pinned": null, "muted": [], "markedUnread": []})"), false, {}, {}, {}},
        {QByteArray(R"({"pinned": {"0": 3}, "muted": [], "markedUnread": []})"), false, {}, {}, {}},
        {QByteArray(R"([[3], [], []])"), false, {}, {}, {}},
        {QByteArray("{\"pinned\": [3], \"muted\": [], \"markedUnread\": [] "), false, {}, {}, {}},
        {QByteArray(), false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        const QString shown = c.stored.toString();
        // Back to known marks, then the stored form under test.
        store(acme, R"({"pinned": [1], "muted": [2], "markedUnread": [3]})");
        prefs.load();
        QSettings().setValue(acme, c.stored);
        QSignalSpy pinnedChanged(&prefs, &WAChatPrefs::pinnedChanged);

        prefs.load();

        EXPECT_EQ(prefs.pinned(), c.read ? c.pinned : QList<qint64>{1}) << shown.toStdString();
        EXPECT_EQ(sortedIds(prefs.muted()), c.read ? c.muted : QList<qint64>{2}) << shown.toStdString();
        EXPECT_EQ(sortedIds(prefs.markedUnread()), c.read ? c.markedUnread : QList<qint64>{3}) << shown.toStdString();
        EXPECT_EQ(pinnedChanged.count(), c.read && c.pinned != QList<qint64>{1} ? 1 : 0) << shown.toStdString();
        // Loading never writes.
        EXPECT_EQ(storedValue(acme), c.stored) << shown.toStdString();
    }
}

TEST_F(WAChatPrefsTest, FourStoredPinsRefuseNewOnesUntilFewerThanThree)
{
    setTenant(u"acme"_s);
    store(acme, R"({"pinned": [1, 2, 3, 4], "muted": [], "markedUnread": []})");
    WAChatPrefs prefs(keychain);
    ASSERT_EQ(prefs.pinned(), (QList<qint64>{1, 2, 3, 4}));

    EXPECT_FALSE(prefs.togglePin(9));
    EXPECT_TRUE(prefs.togglePin(2));
    EXPECT_FALSE(prefs.togglePin(9)) << "three are still the most";
    EXPECT_TRUE(prefs.togglePin(4));
    EXPECT_TRUE(prefs.togglePin(9));
    EXPECT_EQ(prefs.pinned(), (QList<qint64>{9, 1, 3}));
}

TEST_F(WAChatPrefsTest, PruneForgetsGoneConversationsAndSavesOnlyThen)
{
    setTenant(u"acme"_s);
    const QByteArray marks = R"({"pinned": [1, 2], "muted": [2, 3], "markedUnread": [4]})";
    struct Case {
        const char *what;
        QSet<qint64> present;
        QList<qint64> pinned;
        QList<qint64> muted;
        QList<qint64> markedUnread;
        bool saves;
    };
    const Case cases[] = {
        {"all present", {1, 2, 3, 4, 5}, {1, 2}, {2, 3}, {4}, false},
        {"one pinned gone", {2, 3, 4}, {2}, {2, 3}, {4}, true},
        {"only the unread one gone", {1, 2, 3}, {1, 2}, {2, 3}, {}, true},
        {"none present", {}, {}, {}, {}, true},
    };
    for (const Case &c : cases) {
        store(acme, marks);
        WAChatPrefs prefs(keychain);
        store(acme, untouched);

        prefs.prune(c.present);

        EXPECT_EQ(prefs.pinned(), c.pinned) << c.what;
        EXPECT_EQ(sortedIds(prefs.muted()), c.muted) << c.what;
        EXPECT_EQ(sortedIds(prefs.markedUnread()), c.markedUnread) << c.what;
        const QByteArray after = storedValue(acme).toByteArray();
        EXPECT_EQ(after != untouched, c.saves) << c.what;
        if (c.saves) {
            const auto stored = WAChatPrefs::Stored::fromBytes(after);
            ASSERT_TRUE(stored) << c.what;
            EXPECT_EQ(stored->pinned, c.pinned) << c.what;
        }
    }

    // Nothing marked, nothing to forget: no write at all.
    QSettings().clear();
    WAChatPrefs empty(keychain);
    empty.prune({});
    EXPECT_FALSE(QSettings().contains(acme));
}

TEST_F(WAChatPrefsTest, MuteAndUnreadMarksSaveEachChange)
{
    setTenant(u"acme"_s);
    WAChatPrefs prefs(keychain);
    QSignalSpy mutedChanged(&prefs, &WAChatPrefs::mutedChanged);
    QSignalSpy unreadChanged(&prefs, &WAChatPrefs::markedUnreadChanged);
    QSignalSpy pinnedChanged(&prefs, &WAChatPrefs::pinnedChanged);

    // Muting twice: back as it was, and saved both times.
    prefs.toggleMute(8);
    EXPECT_EQ(prefs.muted(), QSet<qint64>{8});
    store(acme, untouched);
    prefs.toggleMute(8);
    EXPECT_TRUE(prefs.muted().isEmpty());
    EXPECT_EQ(storedObject(acme).value(u"muted"_s).toArray(), QJsonArray());
    EXPECT_EQ(mutedChanged.count(), 2);

    struct Step {
        const char *what;
        bool mark;
        qint64 id;
        QList<qint64> after;
        bool saves;
    };
    const Step steps[] = {
        {"mark 5", true, 5, {5}, true},
        {"mark 5 again", true, 5, {5}, false},
        {"mark 6", true, 6, {5, 6}, true},
        {"clear 5", false, 5, {6}, true},
        {"clear 5 again", false, 5, {6}, false},
    };
    for (const Step &step : steps) {
        store(acme, untouched);
        const qsizetype signalsBefore = unreadChanged.count();
        if (step.mark)
            prefs.markUnread(step.id);
        else
            prefs.clearUnreadMark(step.id);
        EXPECT_EQ(sortedIds(prefs.markedUnread()), step.after) << step.what;
        EXPECT_EQ(storedValue(acme).toByteArray() != untouched, step.saves) << step.what;
        EXPECT_EQ(unreadChanged.count(), signalsBefore + (step.saves ? 1 : 0)) << step.what;
    }
    EXPECT_EQ(pinnedChanged.count(), 0) << "muting and unread marks touched the pins";
    EXPECT_EQ(mutedChanged.count(), 2);
}

TEST_F(WAChatPrefsTest, EachTenantKeepsItsOwnMarks)
{
    setTenant(u"acme"_s);
    WAChatPrefs prefs(keychain);
    prefs.togglePin(1);
    prefs.toggleMute(2);

    setTenant(u"bahia"_s);
    QSignalSpy pinnedChanged(&prefs, &WAChatPrefs::pinnedChanged);
    prefs.reload();
    EXPECT_EQ(prefs.currentKey(), WAChatPrefs::defaultsKey(u"bahia"_s));
    EXPECT_TRUE(prefs.pinned().isEmpty());
    EXPECT_TRUE(prefs.muted().isEmpty());
    EXPECT_EQ(pinnedChanged.count(), 1) << "the emptied marks were not announced";
    prefs.togglePin(20);

    setTenant(u"acme"_s);
    prefs.reload();
    EXPECT_EQ(prefs.pinned(), QList<qint64>{1});
    EXPECT_EQ(prefs.muted(), QSet<qint64>{2});
    // Reloading the same tenant shows the empty marks first, then the stored ones.
    pinnedChanged.clear();
    prefs.reload();
    EXPECT_EQ(pinnedChanged.count(), 2);
    EXPECT_EQ(prefs.pinned(), QList<qint64>{1});
    EXPECT_EQ(storedObject(WAChatPrefs::defaultsKey(u"bahia"_s)).value(u"pinned"_s).toArray(), QJsonArray{20});

    // A load of a tenant with nothing stored does not keep another tenant's marks.
    setTenant(u"nueva"_s);
    prefs.load();
    EXPECT_TRUE(prefs.pinned().isEmpty());
    EXPECT_TRUE(prefs.muted().isEmpty());
}

TEST_F(WAChatPrefsTest, MarksAreSavedUnderTheTenantTheyBelongTo)
{
    setTenant(u"acme"_s);
    WAChatPrefs prefs(keychain);
    prefs.toggleMute(3);

    // Linked elsewhere, and a change before the marks follow the new tenant.
    setTenant(u"bahia"_s);
    prefs.toggleMute(4);

    EXPECT_FALSE(QSettings().contains(WAChatPrefs::defaultsKey(u"bahia"_s))) << "one tenant's marks in another's";
    const auto stored = WAChatPrefs::Stored::fromBytes(storedValue(acme).toByteArray());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->muted, (QList<qint64>{3, 4}));
}

TEST_F(WAChatPrefsTest, MadeBeforeTheKeychainIsReadThenFollowsItsTenant)
{
    // The tenant is in the store but not yet in the keychain's cache, as at
    // start: the marks come from the default key until the next load.
    const QString account = KeychainManager::rawValue(Key::tenantSubdomain);
    ASSERT_TRUE(secrets.set(KeychainManager::service(), account, u"acme"_s).has_value());
    store(acme, R"({"pinned": [7], "muted": [], "markedUnread": [8]})");
    const int readsBefore = secrets.calls(MemorySecretStore::Operation::get);
    WAChatPrefs prefs(keychain);
    EXPECT_EQ(secrets.calls(MemorySecretStore::Operation::get), readsBefore) << "made with a keyring round trip";
    EXPECT_EQ(prefs.currentKey(), WAChatPrefs::defaultsKey(u"default"_s));
    EXPECT_TRUE(prefs.pinned().isEmpty());

    QSignalSpy pinnedChanged(&prefs, &WAChatPrefs::pinnedChanged);
    prefs.load();
    EXPECT_EQ(prefs.currentKey(), acme);
    EXPECT_EQ(prefs.pinned(), QList<qint64>{7});
    EXPECT_EQ(prefs.markedUnread(), QSet<qint64>{8});
    EXPECT_EQ(pinnedChanged.count(), 1);
}

// The tenant comes from the desktop's keyring as a linked computer stored it:
// a later run's keychain, reading it afresh, files and finds the marks there.
TEST(WAChatPrefsKeyring, MarksFollowTheTenantStoredInTheKeyring)
{
    auto session = KeyringSession::shared();
    ASSERT_TRUE(session.has_value()) << session.error().toStdString();
    const auto keyring = *session;
    // An earlier test may have left it locked; a new daemon starts unlocked.
    if (const auto locked = keyring->defaultCollectionLocked(); !locked || *locked)
        keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value());
    QSettings().clear();

    LibsecretStore store;
    {
        KeychainManager linking(store);
        ASSERT_TRUE(linking.clearAll().has_value());
        ASSERT_TRUE(linking.set(u"acme"_s, Key::tenantSubdomain).has_value());
    }
    KeychainManager keychain(store);
    WAChatPrefs prefs(keychain);
    prefs.load();
    EXPECT_EQ(prefs.currentKey(), WAChatPrefs::defaultsKey(u"acme"_s));
    prefs.togglePin(11);
    EXPECT_EQ(QJsonDocument::fromJson(QSettings().value(WAChatPrefs::defaultsKey(u"acme"_s)).toByteArray())
                  .object()
                  .value(u"pinned"_s)
                  .toArray(),
              QJsonArray{11});

    // Linked to another tenant: its marks start empty, the first ones stay.
    ASSERT_TRUE(keychain.set(u"bahia"_s, Key::tenantSubdomain).has_value());
    KeychainManager nextRun(store);
    WAChatPrefs later(nextRun);
    later.load();
    EXPECT_EQ(later.currentKey(), WAChatPrefs::defaultsKey(u"bahia"_s));
    EXPECT_TRUE(later.pinned().isEmpty());
    EXPECT_TRUE(QSettings().contains(WAChatPrefs::defaultsKey(u"acme"_s)));
    ASSERT_TRUE(nextRun.clearAll().has_value());
}
