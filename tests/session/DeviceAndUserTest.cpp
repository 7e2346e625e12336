// The device identifier, the server-host check and the signed-in user.
#include "SessionFixture.h"

#include "platform/MemorySecretStore.h"
#include "session/AuthManager.h"
#include "session/KeychainManager.h"
#include "session/ServerHost.h"
#include "settings/views/CodeProvisionView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"

#include <QLabel>
#include <QTest>
#include <QUrlQuery>

using Key = KeychainManager::Key;
using Operation = MemorySecretStore::Operation;

// Checks which address is taken as the server: a base URL counts only if it passes the rules,
// otherwise the slug is put in front of the vendor domain, and without a usable slug the bare
// vendor domain is left.
TEST(ServerHost, OnlyThePlatformOverHttpsOnTheStandardPort)
{
    const QString vendor = QStringLiteral("corvalto.example");
    const QString fallback = QStringLiteral("acme.corvalto.example");
    const struct {
        std::optional<const char *> baseURL;
        std::optional<const char *> slug;
        QString host;
    } cases[] = {
        {"https://acme.corvalto.example/", "acme", fallback},
        {"  https://ACME.corvalto.example  ", std::nullopt, fallback},
        {"https://acme.corvalto.example:443", std::nullopt, fallback},
        {"https://corvalto.example", std::nullopt, vendor},
        {"https://other.corvalto.example:8443/", "acme", fallback},
        {"http://other.corvalto.example/", "acme", fallback},
        {"https://other.corvalto.example/api", "acme", fallback},
        {"https://user@other.corvalto.example/", "acme", fallback},
        {"https://other.corvalto.example/?x=1", "acme", fallback},
        {"https://evil.example/", "acme", fallback},
        {"https://corvalto.example.evil.example/", "acme", fallback},
        {"https://evilcorvalto.example/", "acme", fallback},
        {"not a url", "ACME", fallback},
        {std::nullopt, "-acme", vendor},
        {std::nullopt, "ac_me", vendor},
        {std::nullopt, "ac.me", vendor},
        {std::nullopt, "", vendor},
        {std::nullopt, std::nullopt, vendor},
    };
    for (const auto &c : cases) {
        const auto toOptional = [](std::optional<const char *> v) {
            return v ? std::optional<QString>(QString::fromLatin1(*v)) : std::nullopt;
        };
        EXPECT_EQ(serverhost::resolve(toOptional(c.baseURL), toOptional(c.slug), vendor).host, c.host)
            << c.baseURL.value_or("(none)") << " / " << c.slug.value_or("(none)");
    }
    // A DNS label holds at most 63 characters, so 64 letters are no usable slug and 63 are.
    EXPECT_EQ(serverhost::resolve(std::nullopt, QString(64, QLatin1Char('a')), vendor).host, vendor);
    EXPECT_EQ(serverhost::resolve(std::nullopt, QString(63, QLatin1Char('a')), vendor).host,
              QString(63, QLatin1Char('a')) + QLatin1Char('.') + vendor);

    // Length limit of a host: 253 accepted, 254 refused.
    const auto hostOfLength = [&](int length) {
        const QString suffix = QLatin1Char('.') + vendor;
        QString labels;
        // Puts a dot at index 59, 119 and 179, so no label is longer than 59 letters and only the
        // total length can decide. For 253 the suffix takes 17 characters and the loop builds the
        // other 236, the last label having 56.
        while (labels.size() + suffix.size() < length)
            labels += (labels.size() % 60 == 59) ? QLatin1Char('.') : QLatin1Char('a');
        // A dot at the end would meet the suffix's own dot and make an empty label, which is
        // refused for another reason than length.
        if (labels.endsWith(QLatin1Char('.')))
            labels[labels.size() - 1] = QLatin1Char('b');
        return labels + suffix;
    };
    EXPECT_TRUE(serverhost::validatedPlatformHost(hostOfLength(253), vendor).has_value());
    EXPECT_FALSE(serverhost::validatedPlatformHost(hostOfLength(254), vendor).has_value());
    // An empty label is refused, in the middle of the host as well as at its start.
    EXPECT_FALSE(serverhost::validatedPlatformHost(QStringLiteral("a..corvalto.example"), vendor).has_value());
    EXPECT_FALSE(serverhost::validatedPlatformHost(QStringLiteral(".corvalto.example"), vendor).has_value());
}

// A keyring that cannot be read must not make the computer present a new,
// unsaved identity: the next sync would name an unknown device.
TEST_F(SessionTest, UnreadableDeviceIdentifierDefersTheSync)
{
    // A store of its own lets the test refuse single operations. Server and token are put in
    // first, so that only the identifier stands between the manager and a sync.
    MemorySecretStore store;
    KeychainManager local(store);
    ASSERT_TRUE(local.set(QStringLiteral("prueba.corvalto.example"), Key::provisionedServer).has_value());
    ASSERT_TRUE(local.set(sim().authToken(), Key::authToken).has_value());
    ProvisioningManager::Collaborators c = collaborators();
    c.keychain = &local;
    ProvisioningManager m(c);

    // The order matters: the case that succeeds comes last, because it leaves an identifier in the
    // store that the two failing cases need to be missing.
    const struct {
        const char *name;
        std::optional<Operation> failing;
        bool idExpected;
    } cases[] = {
        {"read fails", Operation::get, false},
        {"write fails", Operation::set, false},
        {"absent", std::nullopt, true},
    };
    int syncs = 0;
    for (const auto &cs : cases) {
        store.setFailurePolicy([&](Operation op, const QString &service, const QString &) -> std::optional<SecretStoreError> {
            // Only the device identifier's entry is refused. The token and the server stay
            // readable, so a sync that does not go out is held back by the identifier alone.
            if (cs.failing && op == *cs.failing && service == ProvisioningManager::deviceIdService())
                return SecretStoreError{SecretStoreError::Kind::locked, QStringLiteral("bloqueado")};
            return std::nullopt;
        });
        EXPECT_EQ(m.deviceIdentifier().has_value(), cs.idExpected) << cs.name;
        bool done = false;
        // The lambda captures nothing and gets pointers instead: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement, before the coroutine resumes.
        [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
            co_await manager->syncConfig(false);
            *flag = true;
        }(&m, &done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << cs.name;
        if (cs.idExpected)
            ++syncs;
        // The count runs over all cases: 0 after each of the two failures, 1 after the last.
        EXPECT_EQ(requests(kSyncRoute), syncs) << cs.name;
        // Looks into the store behind the manager: a failed read must not have led to a fresh
        // identifier being written.
        const auto stored = store.peek(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount());
        EXPECT_EQ(stored.has_value(), cs.idExpected) << cs.name;
    }
    // Once stored, the same identifier every time, in upper-case UUID form.
    const auto first = m.deviceIdentifier();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(m.deviceIdentifier().value_or(QString()), *first);
    // Without braces a UUID has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(first->size(), 36);
    EXPECT_EQ(*first, first->toUpper());

    // The turns that follow name the computer as the first did without
    // asking the keyring again (it would say nothing new).
    store.setFailurePolicy([](Operation op, const QString &service, const QString &) -> std::optional<SecretStoreError> {
        // A sync that asked the keyring for the identifier here would be put off like the failing
        // cases above.
        if (op == Operation::get && service == ProvisioningManager::deviceIdService())
            return SecretStoreError{SecretStoreError::Kind::locked, QStringLiteral("bloqueado")};
        return std::nullopt;
    });
    bool turned = false;
    [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
        co_await manager->syncConfig(false);
        *flag = true;
    }(&m, &turned);
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, 10000));
    EXPECT_EQ(requests(kSyncRoute), syncs + 1);
    EXPECT_EQ(QUrlQuery(lastRequest(kSyncRoute).url).queryItemValue(QStringLiteral("device_id")), *first);
    store.setFailurePolicy({});

    // Nor is a pairing code asked for under an identifier that is not kept.
    ASSERT_TRUE(store.remove(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount()).has_value());
    // With the entry gone and the whole store refusing, an identifier can neither be read nor
    // saved, so the request has to end in an error before it reaches the server.
    store.setFailing(SecretStoreError::Kind::locked);
    bool done = false;
    [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
        co_await manager->requestCode();
        *flag = true;
    }(&m, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(m.codeStatus(), ProvisioningManager::CodeProvisionStatus::error);
    EXPECT_EQ(requests(kRequestRoute), 0);
}

// A refused user fetch is answered by one token refresh and one repeat, and the test's counts run
// on across both fetches.
TEST_F(SessionTest, SignedInUserRecoversOnceFromAnExpiredToken)
{
    storeLinkedKeychain();
    EXPECT_TRUE(keychain().remove(Key::isProvisioned).has_value());
    ProvisioningManager &m = makeManager();
    const QString me = QStringLiteral("/api/auth.php?action=me");
    sim().rotateTokens(); // the stored bearer token is stale; the refresh token still works
    // The server keeps its new bearer token but takes the refresh token stored here, so the
    // refresh can succeed.
    sim().setTokens(sim().authToken(), keychain().get(Key::refreshToken).value_or(QString()));
    bool done = false;
    [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
        co_await manager->fetchCurrentUser();
        *flag = true;
    }(&m, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // The refused request and its repeat with the new token.
    EXPECT_EQ(sim().requestCount(me), 2);
    EXPECT_EQ(requests(kRefreshRoute), 1);
    ASSERT_TRUE(m.currentUser().has_value());

    // Still refused after the refresh: one more refresh is not asked for.
    sim().forceStatus(me, 401, R"({"success":false})", -1);
    m_clock.advance(std::chrono::seconds(61));
    done = false;
    [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
        co_await manager->fetchCurrentUser();
        *flag = true;
    }(&m, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // Counts go on from the first fetch: 2 + 2 requests, 1 + 1 refreshes.
    EXPECT_EQ(sim().requestCount(me), 4);
    EXPECT_EQ(requests(kRefreshRoute), 2);
}

// A user that arrives after unlinking is never shown, by either fetch.
TEST_F(SessionTest, UserReplyAfterUnlinkingIsDropped)
{
    storeLinkedKeychain();
    ProvisioningManager &m = makeManager();
    const QString me = QStringLiteral("/api/auth.php?action=me");
    AuthManager auth(m, *m_api, keychain()); // linked: its fetch is on its way
    EXPECT_TRUE(auth.isAuthenticated());
    bool done = false;
    [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
        co_await manager->fetchCurrentUser();
        *flag = true;
    }(&m, &done);
    // No event loop has run since the fetch was started, so both replies are still to come when
    // the device is unlinked.
    m.unlinkDevice();
    // Two requests, one from each object, must have reached the server, or the checks would pass
    // without a late reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done && sim().requestCount(me) >= 2; }, 10000));
    settle();
    EXPECT_FALSE(auth.currentUser().has_value());
    EXPECT_FALSE(m.currentUser().has_value());
    auth.checkAuth();
    EXPECT_FALSE(auth.isAuthenticated());
}

// A pairing code that cannot be asked for says why and what to do, and the
// same words go to the activity log: a desktop with no keyring service is
// told to install or start one (there is nothing to unlock), a locked one to
// unlock it, an unreachable server is a connection error.
TEST_F(SessionTest, CodeRequestFailuresSayWhatToDoAndAreLogged)
{
    MemorySecretStore store;
    KeychainManager local(store);
    // Each neverSays holds a word from the advice that would be wrong in that case; an empty
    // keyring field picks the unreachable server.
    const struct {
        const char *name;
        std::optional<SecretStoreError::Kind> keyring;
        const char *says;
        const char *neverSays;
        bool keyringFault;
    } cases[] = {
        {"no keyring service", SecretStoreError::Kind::unavailable,
         "este escritorio no tiene ningún servicio de llavero (Secret Service) en marcha. Instala o inicia uno, como "
         "gnome-keyring o KWallet, y pulsa Reintentar.",
         "Desbloquea", true},
        {"locked keyring", SecretStoreError::Kind::locked, "Desbloquea el llavero", "Instala", true},
        {"no server", std::nullopt, "Error de conexión: ", "llavero", false},
    };
    for (const auto &c : cases) {
        ProvisioningManager::Collaborators collab = collaborators();
        collab.keychain = &local;
        if (!c.keyring) {
            // Nothing listens there: the connection is refused at once.
            collab.vendorDomain = QStringLiteral("127.0.0.1:9");
            // The keyring has to work again, or the request would stop at the identifier and not
            // get to the connection.
            store.setFailing(std::nullopt);
        } else {
            store.setFailing(*c.keyring);
        }
        ProvisioningManager m(collab);
        // The log is shared by the cases, so only entries added from here on are looked at.
        const qsizetype logged = log().entries().size();
        bool done = false;
        [](ProvisioningManager *manager, bool *flag) -> QCoro::Task<> {
            co_await manager->requestCode();
            *flag = true;
        }(&m, &done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << c.name;
        EXPECT_EQ(m.codeStatus(), ProvisioningManager::CodeProvisionStatus::error) << c.name;
        ASSERT_TRUE(m.error().has_value()) << c.name;
        EXPECT_TRUE(m.error()->contains(QString::fromUtf8(c.says))) << c.name << ": " << m.error()->toStdString();
        EXPECT_FALSE(m.error()->contains(QString::fromUtf8(c.neverSays))) << c.name;
        EXPECT_EQ(m.errorIsKeyring(), c.keyringFault) << c.name;
        const QList<LogEntry> after = log().entries().mid(logged);
        // Compares the beginning only, because the log line may go on after the words shown on the
        // card.
        const auto same = std::count_if(after.cbegin(), after.cend(), [&](const LogEntry &e) {
            return e.level == LogEntry::LogLevel::error && e.source == QLatin1String("PROVISION")
                && e.message.startsWith(*m.error());
        });
        EXPECT_EQ(same, 1) << c.name << ": the card's words, logged once";
        if (c.keyring == SecretStoreError::Kind::unavailable) {
            // The pairing card shows the advice whole, under the keyring's title.
            ui::loadBundledFonts();
            CodeProvisionView view(m, QStringLiteral("240517"));
            view.resize(520, 640);
            view.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(view.errorTitle()->text(), QStringLiteral("Llavero del sistema no disponible"));
            EXPECT_EQ(view.errorText()->text(), *m.error());
            pictures::keep(view, QStringLiteral("session"), QStringLiteral("pairing-no-keyring-service"));
            // Equal label text does not prove that it is visible in full, so the view itself is
            // asked too.
            EXPECT_TRUE(pictures::showsText(view, view.errorText()->text()));
        }
        // Done while this case's manager still exists; the local keychain is named because it is
        // not the fixture's own.
        settle({&local});
    }
}
