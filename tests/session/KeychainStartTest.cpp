// What the start, demo mode, pairing and the token renewal ask of the
// keychain, counted and refused through a store in memory; the HTTPS
// stand-in plays the server.
#include "SessionFixture.h"

#include "api/DemoMode.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/views/CodeProvisionView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"

#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

using Key = KeychainManager::Key;
using Op = MemorySecretStore::Operation;
using Status = ProvisioningManager::CodeProvisionStatus;

namespace {

QCoro::Task<> refreshInto(ProvisioningManager *manager, std::optional<TokenRefreshOutcome> *out)
{
    *out = co_await manager->refreshToken();
}

// A keychain over a store in memory, with every call counted by operation
// for the keychain's own service.
class CountedKeychain {
public:
    CountedKeychain()
    {
        store.setCallHook([this](Op op, const QString &service, const QString &) {
            if (service == KeychainManager::service())
                ++counts[op];
            ++all;
        });
    }
    int count(Op op) const
    {
        const auto it = counts.find(op);
        return it == counts.end() ? 0 : it->second;
    }
    void seed(Key key, const QString &value)
    {
        ASSERT_TRUE(store.set(KeychainManager::service(), KeychainManager::rawValue(key), value).has_value());
    }
    std::optional<QString> stored(Key key) const
    {
        return store.peek(KeychainManager::service(), KeychainManager::rawValue(key));
    }
    // Only the named accounts refuse to be written.
    void refuseWriting(std::initializer_list<const char *> accounts)
    {
        QStringList names;
        for (const char *a : accounts)
            names << QString::fromLatin1(a);
        store.setFailurePolicy([names](Op op, const QString &, const QString &account) -> std::optional<SecretStoreError> {
            if (op == Op::set && names.contains(account))
                return SecretStoreError{SecretStoreError::Kind::failed, QStringLiteral("rechazado")};
            return std::nullopt;
        });
    }

    // The counts outlive the keychain: its end waits for calls still queued
    // on its own thread, which the hook counts.
    std::map<Op, int> counts;
    int all = 0;
    MemorySecretStore store;
    KeychainManager keychain{store};
};

// The pairing card as pictures at scale 1 and 2, kept with the test
// artefacts; its texts show whole and its parts stay apart.
void saveShot(QWidget &view, const QString &name)
{
    pictures::keep(view, QStringLiteral("session"), name);
    EXPECT_TRUE(pictures::readable(view)) << name.toStdString();
}

class KeychainStartTest : public SessionTest {
protected:
    std::unique_ptr<ProvisioningManager> start(KeychainManager &keychain)
    {
        ProvisioningManager::Collaborators c = collaborators();
        c.keychain = &keychain;
        auto manager = std::make_unique<ProvisioningManager>(c);
        wireUnlinking(*manager);
        return manager;
    }
    void seedLinked(CountedKeychain &k)
    {
        k.seed(Key::authToken, sim().authToken());
        k.seed(Key::refreshToken, sim().refreshToken());
        k.seed(Key::provisionedServer, QStringLiteral("prueba.corvalto.example"));
        k.seed(Key::sipUsername, QStringLiteral("3*201"));
        k.seed(Key::sipPassword, QStringLiteral("sim-sip-password"));
        k.seed(Key::sipDomain, QStringLiteral("127.0.0.1"));
        k.seed(Key::isProvisioned, QStringLiteral("true"));
        k.seed(Key::tokenRefreshedAt, QString::number(m_clock.now().toSecsSinceEpoch()));
    }
    void TearDown() override
    {
        demo().setActive(false);
        SessionTest::TearDown();
    }
};

// The start decides between pairing and main screen from one search of the
// service, off the UI thread; every read after it comes from memory.
TEST_F(KeychainStartTest, LinkedStartReadsTheKeychainInOneSearch)
{
    CountedKeychain k;
    seedLinked(k);
    const int seeded = k.count(Op::set);

    auto manager = start(k.keychain);
    EXPECT_FALSE(manager->linkChecked()) << "the answer comes from the keychain's own thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->linkChecked(); }, 10000));
    EXPECT_TRUE(manager->isProvisioned());
    EXPECT_TRUE(k.keychain.isLoaded());
    EXPECT_EQ(k.count(Op::set), seeded) << "the start writes nothing";
    for (const Key key : KeychainManager::allKeys)
        (void)k.keychain.get(key);
    // The first sync (it may write what the server says) reads nothing either.
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));

    EXPECT_EQ(k.count(Op::readService), 1);
    EXPECT_EQ(k.count(Op::get), 0);
    EXPECT_EQ(k.count(Op::keepInDefaultCollection), 0) << "nothing stray: the one-time move has nothing to do";
    EXPECT_TRUE(QSettings().value(KeychainManager::migrationFlagKey()).toBool());
}

// A keyring whose unlock prompt was dismissed at the start leaves the
// computer on the pairing screen, and nothing on the UI thread asks again
// (each ask would be one more prompt, with the window frozen behind it).
TEST_F(KeychainStartTest, RefusedStartReadIsNotRepeatedOnTheUIThread)
{
    CountedKeychain k;
    seedLinked(k);
    k.store.setFailurePolicy([](Op op, const QString &, const QString &) -> std::optional<SecretStoreError> {
        if (op == Op::readService)
            return SecretStoreError{SecretStoreError::Kind::locked, QStringLiteral("cancelado")};
        return std::nullopt;
    });
    const int before = k.all;
    auto manager = start(k.keychain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->linkChecked(); }, 10000));
    EXPECT_FALSE(manager->isProvisioned());
    for (const Key key : KeychainManager::allKeys)
        EXPECT_FALSE(k.keychain.get(key).has_value());
    const auto detailed = k.keychain.read(Key::isProvisioned);
    ASSERT_FALSE(detailed.has_value());
    EXPECT_EQ(detailed.error().kind, SecretStoreError::Kind::locked);
    settle({&k.keychain});
    EXPECT_EQ(k.all - before, 1) << "the one refused read, nothing more";

    // Unlocked later, the next read off the UI thread sees everything.
    k.store.setFailurePolicy({});
    std::optional<SecretResult<void>> loaded;
    [](KeychainManager *keychain, std::optional<SecretResult<void>> *out) -> QCoro::Task<> {
        *out = co_await keychain->loadAsync();
    }(&k.keychain, &loaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 10000));
    EXPECT_TRUE(loaded->has_value());
    EXPECT_EQ(k.keychain.get(Key::isProvisioned), QStringLiteral("true"));
}

// A fresh computer in demo mode shows its window at once and never waits
// for, prompts about, or writes to the keyring; leaving demo mode neither.
TEST_F(KeychainStartTest, DemoModeNeverTouchesTheKeyring)
{
    CountedKeychain k;
    k.store.setFailing(SecretStoreError::Kind::locked); // it would prompt on any call
    demo().setActive(true);

    auto manager = start(k.keychain);
    EXPECT_TRUE(manager->linkChecked());
    EXPECT_TRUE(manager->isProvisioned());
    EXPECT_EQ(k.keychain.get(Key::sipExtensionShort), QStringLiteral("100"));
    EXPECT_EQ(k.keychain.get(Key::tenantSubdomain), QStringLiteral("demo"));
    EXPECT_FALSE(k.keychain.get(Key::authToken).has_value());
    manager->setOperatorMode(false);
    EXPECT_EQ(k.keychain.get(Key::operatorEnabled), QStringLiteral("false"));
    settle({&k.keychain});

    manager->unlinkDevice();
    EXPECT_FALSE(manager->isProvisioned());
    EXPECT_FALSE(k.keychain.get(Key::tenantSubdomain).has_value());
    settle({&k.keychain});
    EXPECT_EQ(k.all, 0);
}

// Pairing stores about fifteen entries; a keyring that refuses any of them
// fails the activation with a clear text and keeps none of them, so the
// computer is not shown linked with nothing to authenticate.
TEST_F(KeychainStartTest, PairingThatCannotBeStoredFailsAndKeepsNothing)
{
    const struct {
        const char *name;
        const char *refused;
    } cases[] = {
        {"first entry", "auth_token"},
        {"one in the middle", "sip_password"},
        {"the last one", "is_provisioned"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountedKeychain k;
        auto manager = start(k.keychain);
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager->linkChecked(); }, 10000));
        k.refuseWriting({c.refused});

        manager->requestCode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager->codeStatus() == Status::waiting; }, 10000));
        ASSERT_TRUE(sim().activateCode());
        m_clock.advance(manager->collaborators().timing.codePoll);
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager->codeStatus() == Status::error; }, 10000));

        EXPECT_FALSE(manager->isProvisioned());
        EXPECT_FALSE(manager->isActivating());
        ASSERT_TRUE(manager->error().has_value());
        EXPECT_TRUE(manager->error()->startsWith(QStringLiteral("No se pudo guardar la vinculación en el llavero")))
            << manager->error()->toStdString();
        for (const Key key : KeychainManager::allKeys) {
            EXPECT_FALSE(k.stored(key).has_value()) << KeychainManager::rawValue(key).toStdString();
            EXPECT_FALSE(k.keychain.get(key).has_value()) << KeychainManager::rawValue(key).toStdString();
        }
        // The next start finds an unlinked computer.
        auto next = start(k.keychain);
        ASSERT_TRUE(QTest::qWaitFor([&] { return next->linkChecked(); }, 10000));
        EXPECT_FALSE(next->isProvisioned());
        manager.reset();
        next.reset();
        settle({&k.keychain});
    }
}

// A renewal whose new tokens the keyring refuses keeps the old pair in use,
// says so, and is not reported as a success.
TEST_F(KeychainStartTest, RenewalThatCannotBeStoredKeepsTheOldTokens)
{
    CountedKeychain k;
    seedLinked(k);
    const QString oldAuth = sim().authToken();
    const QString oldRefresh = sim().refreshToken();
    auto manager = start(k.keychain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->linkChecked(); }, 10000));
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    k.refuseWriting({"refresh_token"});

    std::optional<TokenRefreshOutcome> outcome;
    ::testing::internal::CaptureStdout();
    refreshInto(manager.get(), &outcome);
    const bool finished = QTest::qWaitFor([&] { return outcome.has_value(); }, 10000);
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);

    EXPECT_EQ(*outcome, TokenRefreshOutcome::failed);
    EXPECT_EQ(requests(kRefreshRoute), 1);
    EXPECT_NE(sim().refreshToken(), oldRefresh) << "the server did rotate it";
    EXPECT_EQ(k.stored(Key::refreshToken), oldRefresh);
    EXPECT_EQ(k.keychain.get(Key::refreshToken), oldRefresh);
    EXPECT_EQ(k.stored(Key::authToken), oldAuth);
    EXPECT_EQ(k.keychain.get(Key::authToken), oldAuth);
    EXPECT_NE(console.find("[PROVISION] Renovación: el llavero no guardó los tokens nuevos"), std::string::npos)
        << console;
    EXPECT_EQ(console.find(sim().refreshToken().toStdString()), std::string::npos) << "no secret in the log";
    EXPECT_EQ(manager->refreshFailures(), 1);
    EXPECT_TRUE(manager->isProvisioned());
}

// On an account whose desktop never made a keyring, the first write asks
// the person once to create one, while the window keeps running; cancelled,
// pairing stops at once with a clear text instead of asking again and again.
TEST_F(KeychainStartTest, KeyringWithoutADefaultCollectionAsksOnceThenFailsClearly)
{
    auto session = KeyringSession::shared();
    ASSERT_TRUE(session.has_value());
    KeyringSession *keyring = *session;
    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemonWithoutKeyrings().has_value());
    ASSERT_EQ(keyring->defaultCollectionPath().value_or(QString()), QStringLiteral("/"));
    KeyringPrompter prompter(keyring->busAddress());
    ASSERT_TRUE(prompter.isServing());

    LibsecretStore store;
    KeychainManager local(store);
    auto manager = start(local);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->linkChecked(); }, 10000));
    EXPECT_FALSE(manager->isProvisioned());
    EXPECT_EQ(prompter.promptsShown(), 0) << "reading an empty keyring asks nothing";

    // The pairing screen asks for a code as it shows.
    ui::loadBundledFonts();
    CodeProvisionView view(*manager, QStringLiteral("240517"));
    view.resize(420, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.promptOpen(); }, 10000));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 10; }, 5000));
    EXPECT_TRUE(prompter.promptOpen());
    EXPECT_EQ(manager->codeStatus(), Status::requesting);
    // Once the prompt holds pairing a moment, the card says what it waits for.
    EXPECT_FALSE(view.keyringHint()->isVisible());
    m_clock.advance(manager->collaborators().timing.keyringHint);
    EXPECT_TRUE(manager->waitingForKeyring());
    EXPECT_EQ(view.progressText()->text(), QStringLiteral("Esperando al llavero del sistema…"));
    EXPECT_TRUE(view.keyringHint()->isVisible());
    saveShot(view, QStringLiteral("pairing-keyring-prompt"));
    EXPECT_TRUE(pictures::showsText(view, view.progressText()->text()));
    EXPECT_TRUE(pictures::showsText(view, view.keyringHint()->text()));

    const qsizetype logged = log().entries().size();
    prompter.dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->codeStatus() == Status::error; }, 10000));
    ASSERT_TRUE(manager->error().has_value());
    EXPECT_TRUE(manager->error()->startsWith(QStringLiteral("No se pudo guardar la identidad de este equipo en el llavero")))
        << manager->error()->toStdString();
    EXPECT_TRUE(manager->errorIsKeyring());
    EXPECT_FALSE(manager->waitingForKeyring());
    // The card names the keyring, in Spanish only; the store's own words go
    // to the activity log, once.
    EXPECT_EQ(view.statusBlockName(), QStringLiteral("error"));
    EXPECT_EQ(view.errorTitle()->text(), QStringLiteral("Llavero del sistema no disponible"));
    EXPECT_EQ(view.errorText()->text(), *manager->error());
    EXPECT_TRUE(manager->error()->endsWith(QStringLiteral("y pulsa Reintentar.")));
    saveShot(view, QStringLiteral("pairing-keyring-error"));
    EXPECT_TRUE(pictures::showsText(view, view.errorTitle()->text()));
    EXPECT_TRUE(pictures::showsText(view, view.errorText()->text()));
    settle({&local});
    const QList<LogEntry> after = log().entries().mid(logged);
    const auto failures = std::count_if(after.cbegin(), after.cend(), [](const LogEntry &e) {
        return e.level == LogEntry::LogLevel::error
            && e.message.startsWith(QStringLiteral("No se pudo guardar la identidad de este equipo en el llavero"));
    });
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(requests(kRequestRoute), 0);
    EXPECT_EQ(prompter.promptsShown(), 1);
    EXPECT_FALSE(manager->isProvisioned());

    manager.reset();
    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value());
}

// The same account, and the person types a password for the new keyring:
// one prompt, and the pairing goes through to a linked computer whose
// entries the next start reads back.
TEST_F(KeychainStartTest, KeyringWithoutADefaultCollectionAsksOnceThenLinks)
{
    auto session = KeyringSession::shared();
    ASSERT_TRUE(session.has_value());
    KeyringSession *keyring = *session;
    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemonWithoutKeyrings().has_value());
    KeyringPrompter prompter(keyring->busAddress());
    ASSERT_TRUE(prompter.isServing());

    LibsecretStore store;
    KeychainManager local(store);
    auto manager = start(local);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->linkChecked(); }, 10000));
    manager->requestCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.promptOpen(); }, 10000));
    EXPECT_EQ(prompter.lastPromptType(), QStringLiteral("password"));
    prompter.answer("contraseña-del-llavero");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->codeStatus() == Status::waiting; }, 10000))
        << manager->error().value_or(QString()).toStdString() << " prompts " << prompter.promptsShown() << " " << prompter.lastPromptType().toStdString() << " open "
        << prompter.promptOpen() << " " << keyring->logTail(QStringLiteral("keyring.log")).toStdString();
    ASSERT_TRUE(sim().activateCode());
    m_clock.advance(manager->collaborators().timing.codePoll);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->isProvisioned(); }, 10000))
        << manager->error().value_or(QString()).toStdString();
    settle({&local});
    EXPECT_EQ(prompter.promptsShown(), 1);
    EXPECT_NE(keyring->defaultCollectionPath().value_or(QStringLiteral("/")), QStringLiteral("/"));

    KeychainManager nextStart(store);
    auto next = start(nextStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->linkChecked(); }, 10000));
    EXPECT_TRUE(next->isProvisioned());
    EXPECT_EQ(nextStart.get(Key::authToken), sim().authToken());
    EXPECT_EQ(prompter.promptsShown(), 1);

    manager.reset();
    next.reset();
    settle({&local, &nextStart});
    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value());
}

} // namespace
