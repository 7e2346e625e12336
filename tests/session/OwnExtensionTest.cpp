// The own line's short extension and its display rules.
#include "operator/OperatorService.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Key = KeychainManager::Key;

// Puts a list into the panel by calling setExtensions itself, so these tests need neither a server
// nor a running poll.
class OperatorServiceTestAccess {
public:
    static void publish(OperatorService &service, const QList<OperatorExtensionDTO> &list) { service.setExtensions(list); }
};

namespace {

// The em dash, which shortExtension() must give when neither a user name nor a short extension is
// stored and the panel is empty.
const QString kDash = QString(QChar(0x2014));

// Runs what was queued with zero timers before now: they fire in the order
// they were started, so this one firing means the earlier ones did.
void runZeroTimers()
{
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    // A failed ASSERT leaves just this helper; the calling test records the failure and runs on.
    ASSERT_TRUE(QTest::qWaitFor([&reached] { return reached; }, 2000));
}

// Without serverShort the DTO's serverShortNumber stays unset, so a short form then has to be
// worked out from the full number.
OperatorExtensionDTO extension(const char *number, std::optional<const char *> serverShort = std::nullopt)
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    if (serverShort)
        e.serverShortNumber = QString::fromLatin1(*serverShort);
    return e;
}

// The order of the members matters: the keychain holds on to the store, so the store is built
// first and destroyed last. An OwnExtension from make() works on this object's keychain, panel and
// demo flag, so it has to be destroyed before the OwnLine.
struct OwnLine {
    MemorySecretStore store;
    KeychainManager keychain{store};
    OperatorService panel{OperatorService::Collaborators{}};
    bool demo = false;

    // An absent value removes the entry instead of storing an empty text. Removing an entry that
    // was not there must succeed as well, which the rows without a user name or short extension
    // rely on.
    void set(Key key, std::optional<const char *> value)
    {
        if (value)
            EXPECT_TRUE(keychain.set(QString::fromUtf8(*value), key).has_value());
        else
            EXPECT_TRUE(keychain.remove(key).has_value());
    }
    std::unique_ptr<OwnExtension> make()
    {
        // Demo mode is passed as a question, not as a value, so a test can switch the flag after
        // the object is made.
        return std::make_unique<OwnExtension>(keychain, panel, [this] { return demo; });
    }
};

} // namespace

TEST(OwnExtension, ShortExtensionFromKeychainPanelAndCache)
{
    QSettings().clear();
    // A stored short wins when it is shorter than the user name: 4567 against 100001234567, but
    // not 3*201 against 3*201. The panel's 3201 counts as the user's 3*201, and its short " 21 "
    // is trimmed to 21. With no short from the server the last four digits serve: 910000201 gives
    // 0201. The cached column is true just where the panel supplied the value.
    const struct {
        const char *name;
        std::optional<const char *> user;
        std::optional<const char *> stored;
        QList<OperatorExtensionDTO> panel;
        QString expected;
        bool cached;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, {}, kDash, false},
        {"shorter stored short wins", "100001234567", "4567", {extension("100001234567", "99")}, QStringLiteral("4567"), false},
        {"panel has the own line", "3*201", "3*201", {extension("3201", " 21 ")}, QStringLiteral("21"), true},
        // An extension whose number merely ends the user's is another line.
        {"no suffix match", "0034910000201", std::nullopt, {extension("201")}, QStringLiteral("0034910000201"), false},
        {"international and national", "0034910000201", std::nullopt, {extension("910000201")}, QStringLiteral("0201"), true},
        {"no panel, nothing cached", " 3*201\t", std::nullopt, {}, QStringLiteral("3*201"), false},
        {"panel short from the full number", "12345", std::nullopt, {extension("9*12345")}, QStringLiteral("2345"), true},
        {"panel without the own line", "555", std::nullopt, {extension("9*12345")}, QStringLiteral("555"), false},
    };
    for (const auto &c : cases) {
        // The cache is in QSettings and outlives the OwnLine. Two rows share the user 3*201 once
        // trimmed, so without this the 21 cached by the earlier one would turn up in the later
        // one, which expects 3*201.
        QSettings().clear();
        OwnLine line;
        line.set(Key::sipUsername, c.user);
        line.set(Key::sipExtensionShort, c.stored);
        // Published before make(), so the list is already there when the first value is worked out
        // and no event loop has to run.
        OperatorServiceTestAccess::publish(line.panel, c.panel);
        auto own = line.make();
        EXPECT_EQ(own->shortExtension(), c.expected) << c.name;
        const QString user = OwnExtension::cacheKey(QString::fromUtf8(c.user.value_or("")).trimmed());
        EXPECT_EQ(QSettings().contains(user), c.cached) << c.name;
    }
}

TEST(OwnExtension, FollowsTheOwnLineInThePanel)
{
    QSettings().clear();
    OwnLine line;
    line.set(Key::sipUsername, "3*201");
    auto own = line.make();
    EXPECT_EQ(own->shortExtension(), QStringLiteral("3*201"));
    // Connected after the first value was read, so the spy counts later changes alone.
    QSignalSpy changed(own.get(), &OwnExtension::shortExtensionChanged);

    OperatorServiceTestAccess::publish(line.panel, {extension("3201", "201"), extension("300")});
    EXPECT_EQ(own->shortExtension(), QStringLiteral("3*201")); // taken in later, not inside the publication
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 2000));
    EXPECT_EQ(own->shortExtension(), QStringLiteral("201"));

    // Other extensions changing is no reason to recompute.
    OperatorServiceTestAccess::publish(line.panel, {extension("3201", "201"), extension("301")});
    // A publication is taken in later, so the event loop has to turn before the count is checked;
    // read straight away, it would still be 1 even if a second change were on its way.
    runZeroTimers();
    EXPECT_EQ(changed.count(), 1);

    // The panel empties: the cached value stands.
    line.panel.stopPolling();
    runZeroTimers();
    EXPECT_EQ(own->shortExtension(), QStringLiteral("201"));

    // In demo mode a found value is used but never cached.
    QSettings().clear();
    // The 201 found earlier was cached under this same user name. With the settings emptied first,
    // a key present at the end could come from the demo turn alone.
    line.demo = true;
    OperatorServiceTestAccess::publish(line.panel, {extension("3201", "202")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return own->shortExtension() == QStringLiteral("202"); }, 2000));
    EXPECT_FALSE(QSettings().contains(OwnExtension::cacheKey(QStringLiteral("3*201"))));
}

TEST(OwnExtension, DisplayRules)
{
    QSettings().clear();
    // Names are trimmed, and a blank one gives no label. Digits with phone punctuation get the DID
    // prefix; a letter, as in "Planta 2", or the lack of a digit, as in "(+)", keeps the text as
    // it is.
    const struct {
        std::optional<const char *> displayName;
        std::optional<QString> label;
    } labels[] = {
        {std::nullopt, std::nullopt},
        {"   ", std::nullopt},
        {" Recepción ", QStringLiteral("Recepción")},
        {"+34 (91) 555-12.34", QStringLiteral("DID: +34 (91) 555-12.34")},
        {"Planta 2", QStringLiteral("Planta 2")},
        {"(+)", QStringLiteral("(+)")},
        // Digits of every script and other numerals make a number.
        {"\xd9\xa1\xd9\xa2\xd9\xa3", QString::fromUtf8("DID: \xd9\xa1\xd9\xa2\xd9\xa3")},
        {"91 \xc2\xbd", QString::fromUtf8("DID: 91 \xc2\xbd")},
        {"Planta \xc2\xbd", QString::fromUtf8("Planta \xc2\xbd")},
    };
    for (const auto &c : labels) {
        OwnLine line;
        line.set(Key::sipDisplayName, c.displayName);
        EXPECT_EQ(line.make()->lineLabel(), c.label) << c.displayName.value_or("(none)");
    }

    OwnLine line;
    line.set(Key::sipUsername, " 1001");
    line.set(Key::sipExtensionShort, "01");
    OperatorServiceTestAccess::publish(line.panel, {extension("2002", "22")});
    auto own = line.make();
    ASSERT_EQ(own->shortExtension(), QStringLiteral("01"));
    // The user name comes back as stored, leading space included, although comparisons ignore that
    // space.
    EXPECT_EQ(own->sipUsernameIfDifferent(), QStringLiteral(" 1001"));
    // No number or a blank one stands for the own line, and so do " 1001 " and "+1001", giving 01.
    // 2002 is in the panel and gives 22. 92002 merely ends in 2002, so it stays whole, and the
    // unknown 777 is just trimmed.
    const struct {
        std::optional<const char *> number;
        QString expected;
    } forms[] = {
        {std::nullopt, QStringLiteral("01")},
        {"  ", QStringLiteral("01")},
        {" 1001 ", QStringLiteral("01")},
        {"+1001", QStringLiteral("01")},
        {"2002", QStringLiteral("22")},
        {"92002", QStringLiteral("92002")},
        {" 777 ", QStringLiteral("777")},
    };
    for (const auto &c : forms) {
        const auto number = c.number ? std::optional<QString>(QString::fromLatin1(*c.number)) : std::nullopt;
        EXPECT_EQ(own->shortForm(number), c.expected) << c.number.value_or("(none)");
    }
}
