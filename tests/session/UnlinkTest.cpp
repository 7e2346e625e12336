// Unlinking wipes every trace of the former user; demo mode runs without a
// byte on the network. Proven by listing what is left, not by trusting calls.
#include "SessionFixture.h"

#include "api/DemoMode.h"
#include "calls/CallHistoryStore.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WATempFiles.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using Key = KeychainManager::Key;
using namespace std::chrono_literals;

class OperatorServiceTestAccess {
public:
    static void publish(OperatorService &service, const QList<OperatorExtensionDTO> &list) { service.setExtensions(list); }
};

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file under `root`, relative to it, sorted.
QStringList listFiles(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvalto");
}

} // namespace

TEST_F(SessionTest, UnlinkingLeavesNothingOfTheUser)
{
    storeLinkedKeychain();
    for (Key key : KeychainManager::allKeys) {
        if (!keychain().get(key)) {
            EXPECT_TRUE(keychain().set(QStringLiteral("valor-") + KeychainManager::rawValue(key), key).has_value());
        }
    }
    ProvisioningManager &m = makeManager();
    // Every service that keeps something of the user takes part, as in the application.
    CallHistoryStore::Environment env;
    env.provisioned = [&m] { return m.isProvisioned(); };
    env.demoActive = [this] { return demo().isActive(); };
    env.sipUsername = [this] { return keychain().get(Key::sipUsername); };
    env.clock = &m_clock;
    env.log = &log();
    CallHistoryStore history(env);
    OperatorLayoutStore layouts(keychain());
    WAAudioPlayback voicePlayer{WAAudioPlayback::Collaborators{}};
    ChatAttachmentsService attachments;
    UnlinkServices services = unlinkServices();
    services.callHistory = &history;
    services.layouts = &layouts;
    services.voicePlayer = &voicePlayer;
    services.attachments = &attachments;
    installUnlinkSteps(m, services);
    ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
    const auto deviceId = m.deviceIdentifier();
    ASSERT_TRUE(deviceId.has_value());

    // What a day of use leaves behind.
    writeFile(dataDir() + QStringLiteral("/call_history.json"), "[{\"caller_number\":\"600111222\"}]");
    writeFile(dataDir() + QStringLiteral("/deleted_call_ids.json"), "[1]");
    writeFile(dataDir() + QStringLiteral("/operator_layout-prueba.json"), "{}");
    writeFile(dataDir() + QStringLiteral("/operator_layout.json"), "{}");
    const QString temp = wa::temporaryDirectory();
    for (const char *name : {"wa-voice/nota.caf", "wa-att/5/factura.pdf", "wa-files/foto.jpg", "wa-demo/demo.ogg",
                             "wa-audio-12.m4a", "wa-rec-0A1B.caf", "wa-out-0A1B.mp4"})
        writeFile(temp + QLatin1Char('/') + QLatin1String(name), "x");
    writeFile(temp + QStringLiteral("/ajeno.txt"), "not ours");
    {
        QSettings settings;
        settings.setValue(QStringLiteral("own_extension_short.3*201"), QStringLiteral("201"));
        settings.setValue(QStringLiteral("wa_chat_prefs_v1_prueba"), QStringLiteral("{\"pinned\":[4]}"));
        settings.setValue(QStringLiteral("call_history_next_local_id_v1"), 12);
        settings.setValue(QStringLiteral("sip_transport_override_v1"), QStringLiteral("TCP"));
    }
    Contact contact;
    contact.firstName = QStringLiteral("Marta");
    contact.phoneMobile = QStringLiteral("+34 600 111 222");
    contacts().setAppContacts({contact});
    contacts().rebuildNames();
    OperatorExtensionDTO own;
    own.number = QStringLiteral("3*201");
    OperatorServiceTestAccess::publish(operators(), {own});
    log().log(QStringLiteral("Llamada de Marta 600111222"), LogEntry::LogLevel::info,
                                     QStringLiteral("CALL"));

    const auto logLines = [this] {
        QFile file(log().logFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };

    m.unlinkDevice();

    // The log: an empty list and a file holding only the clear marker.
    EXPECT_TRUE(log().entries().isEmpty());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("REGISTROS BORRADOS AL DESVINCULAR")));
    // The engine's delayed clean-up ("Desregistrado") is the last it has to say.
    EXPECT_TRUE(eventwaits::runUntil([this] { return m_sipClock.pendingCount() == 0; }));
    settle();
    // The line's own late goodbyes may follow, never the former user.
    for (const QString &line : logLines()) {
        for (const QString &trace : {QStringLiteral("600111222"), QStringLiteral("Marta"), QStringLiteral("3*201")})
            EXPECT_FALSE(line.contains(trace)) << line.toStdString();
    }

    EXPECT_FALSE(m.isProvisioned());
    EXPECT_FALSE(m.currentUser().has_value());
    EXPECT_TRUE(m.operatorEnabled());
    EXPECT_EQ(m.codeStatus(), ProvisioningManager::CodeProvisionStatus::idle);
    EXPECT_EQ(m.session(), 1u);
    EXPECT_FALSE(demo().isActive());

    // Keychain: every entry reads as gone at once; the removals run off the
    // UI thread, and then only the device identifier is left.
    for (const Key key : KeychainManager::allKeys)
        EXPECT_FALSE(keychain().get(key).has_value()) << KeychainManager::rawValue(key).toStdString();
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value());
    const auto appItems = [&] { return (*keyring)->itemPaths({{QStringLiteral("service"), KeychainManager::service()}}); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return appItems().value_or(QStringList{QStringLiteral("?")}).isEmpty(); }, 10000))
        << appItems().value_or(QStringList()).join(QLatin1Char(' ')).toStdString();
    const auto idItems = (*keyring)->itemPaths({{QStringLiteral("service"), ProvisioningManager::deviceIdService()}});
    ASSERT_TRUE(idItems.has_value());
    EXPECT_EQ(idItems->size(), 1);
    EXPECT_EQ(deviceIdInStore(), *deviceId);

    // Files: history and layouts gone; the chat scratch folder holds only what is not ours.
    EXPECT_EQ(listFiles(dataDir()), QStringList());
    EXPECT_EQ(listFiles(temp), QStringList{QStringLiteral("ajeno.txt")});

    // Settings: only per-computer choices remain.
    QStringList keys = QSettings().allKeys();
    keys.sort();
    const QStringList allowed = {QStringLiteral("corvalto.demoModeActive"),
                                 QStringLiteral("keychain_this_device_only_v1"),
                                 QStringLiteral("local_sip_port_v1"),
                                 QStringLiteral("sip_transport_override_v1")};
    for (const QString &key : keys)
        EXPECT_TRUE(allowed.contains(key)) << key.toStdString();

    // In memory: no names, no extensions, no own line.
    EXPECT_TRUE(contacts().resolvedNames().isEmpty());
    EXPECT_TRUE(operators().extensions().isEmpty());
    EXPECT_EQ(ownExtension().shortExtension(), QString(QChar(0x2014)));

    // Nothing of the former link runs on.
    const int total = sim().totalRequests();
    m_clock.advance(std::chrono::hours(25));
    settle();
    EXPECT_EQ(sim().totalRequests(), total);

    // A second unlinking is harmless.
    m.unlinkDevice();
    EXPECT_EQ(m.session(), 2u);
}

TEST_F(SessionTest, DemoProvisioningStartsNoLoopAndSendsNothing)
{
    EXPECT_TRUE(keychain().set(QStringLiteral("restaurant"), Key::appModule).has_value());
    ProvisioningManager &m = makeManager();
    m.activateDemoMode();
    EXPECT_TRUE(m.isProvisioned());
    EXPECT_EQ(m.codeStatus(), ProvisioningManager::CodeProvisionStatus::activated);
    ASSERT_TRUE(m.currentUser().has_value());
    EXPECT_EQ(m.currentUser()->extensionNumber, QStringLiteral("100"));
    // Demo provisioning writes these four and nothing else: no SIP account,
    // no token, no module, no linked flag.
    const QHash<Key, QString> written{
        {Key::sipExtensionShort, QStringLiteral("100")},
        {Key::sipDisplayName, m.currentUser()->name},
        {Key::tenantSubdomain, QStringLiteral("demo")},
        {Key::provisionedServer, QStringLiteral("pbx.demo.corvalto.example")},
    };
    for (const Key key : KeychainManager::allKeys)
        EXPECT_EQ(keychain().get(key), written.contains(key) ? std::optional(written.value(key)) : std::nullopt)
            << KeychainManager::rawValue(key).toStdString();
    EXPECT_TRUE(m_sip->isDemo());
    EXPECT_EQ(ownExtension().shortExtension(), QStringLiteral("100"));

    // A restart in demo mode comes up the same way, still silent.
    m_manager.reset();
    ProvisioningManager &again = makeManager();
    EXPECT_TRUE(again.isProvisioned());
    EXPECT_EQ(m_clock.pendingCount(), 0);
    m_clock.advance(std::chrono::hours(21));
    settle();
    EXPECT_EQ(sim().totalRequests(), 0);

    again.unlinkDevice();
    EXPECT_FALSE(demo().isActive());
    EXPECT_FALSE(QSettings().value(QString(DemoMode::key)).toBool());
}

TEST_F(SessionTest, OperatorModeFollowsTheKeychainAndTheSync)
{
    const struct {
        std::optional<const char *> stored;
        bool enabled;
    } starts[] = {{std::nullopt, true}, {"false", false}, {"true", true}, {"FALSE", true}};
    for (const auto &c : starts) {
        EXPECT_TRUE(keychain().clearAll().has_value());
        if (c.stored) {
            EXPECT_TRUE(keychain().set(QString::fromLatin1(*c.stored), Key::operatorEnabled).has_value());
        }
        EXPECT_EQ(makeManager().operatorEnabled(), c.enabled) << c.stored.value_or("(none)");
    }
    ProvisioningManager &m = makeManager();
    EXPECT_TRUE(keychain().remove(Key::operatorEnabled).has_value());
    const qsizetype logged = log().entries().size();
    m.setOperatorMode(true); // same value: nothing logged, the entry still written (off the UI thread)
    EXPECT_TRUE(QTest::qWaitFor([this] { return keychain().get(Key::operatorEnabled) == QStringLiteral("true"); }, 5000));
    EXPECT_EQ(keychain().store().get(KeychainManager::service(), QStringLiteral("operator_enabled")).value_or(std::nullopt),
              QStringLiteral("true"));
    EXPECT_EQ(log().entries().size(), logged);
    m.setOperatorMode(false);
    EXPECT_FALSE(m.operatorEnabled());
    EXPECT_EQ(log().entries().size(), logged + 1);
    EXPECT_EQ(log().entries().last().message, QStringLiteral("Modo operadora desactivado: solo teléfono"));
}
