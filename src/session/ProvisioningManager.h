#pragma once

#include "model/User.h"
#include "session/KeychainManager.h"
#include "session/ProvisionResponse.h"
#include "session/TokenRefreshOutcome.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ActivityLogManager;
class AppNotifications;
class DemoMode;
class OwnExtension;
class ProvisionedLine;
class StartGate;
class QNetworkAccessManager;
struct SecretStoreError;
class Clock;
namespace provisioning {
class LoopTask;
struct RefreshFlight;
}

// Whether this computer is linked to a tenant, and every move between linked,
// unlinked and demo: pairing by code, the configuration sync, the token
// refresh and unlinking. Main thread only; the application makes one.
class ProvisioningManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProvisioned READ isProvisioned NOTIFY isProvisionedChanged)
    Q_PROPERTY(bool isActivating READ isActivating NOTIFY isActivatingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool errorIsKeyring READ errorIsKeyring NOTIFY errorIsKeyringChanged)
    Q_PROPERTY(bool waitingForKeyring READ waitingForKeyring NOTIFY waitingForKeyringChanged)
    Q_PROPERTY(std::optional<User> currentUser READ currentUser NOTIFY currentUserChanged)
    Q_PROPERTY(std::optional<QString> provisionCode READ provisionCode NOTIFY provisionCodeChanged)
    Q_PROPERTY(std::optional<QString> provisionCodeFormatted READ provisionCodeFormatted NOTIFY provisionCodeFormattedChanged)
    Q_PROPERTY(CodeProvisionStatus codeStatus READ codeStatus NOTIFY codeStatusChanged)
    Q_PROPERTY(std::optional<QDateTime> codeExpiresAt READ codeExpiresAt NOTIFY codeExpiresAtChanged)
    Q_PROPERTY(qint64 codeRemainingSeconds READ codeRemainingSeconds NOTIFY codeRemainingSecondsChanged)
    Q_PROPERTY(bool operatorEnabled READ operatorEnabled NOTIFY operatorEnabledChanged)
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY sessionExpiredChanged)
    Q_PROPERTY(bool unlinkPromptRequested READ unlinkPromptRequested WRITE setUnlinkPromptRequested NOTIFY unlinkPromptRequestedChanged)
    Q_PROPERTY(bool linkChecked READ linkChecked NOTIFY linkCheckedChanged)

public:
    enum class CodeProvisionStatus { idle, requesting, waiting, verified, activated, expired, cancelled, error };
    Q_ENUM(CodeProvisionStatus)
    static QString rawValue(CodeProvisionStatus status);

    // Periods of the loops; tests shorten them or drive a manual clock.
    struct Timing {
        std::chrono::milliseconds codePoll{3000};
        std::chrono::milliseconds countdownTick{1000};
        std::chrono::milliseconds syncInterval{60000};
        std::chrono::seconds refreshPeriod{72000};
        std::chrono::milliseconds refreshMinimumWait{60000};
        // How long pairing waits on the keyring before saying it waits: a
        // keyring that asks (to be unlocked or created) holds it that long.
        std::chrono::milliseconds keyringHint{800};
    };

    // Not owned; each must outlive the manager. The first five are required.
    struct Collaborators {
        KeychainManager *keychain = nullptr;       // also holds the device identifier's store
        QNetworkAccessManager *network = nullptr;  // the application's manager
        Clock *clock = nullptr;
        ActivityLogManager *log = nullptr;         // the activity log (cleared when unlinking)
        DemoMode *demoMode = nullptr;              // the persistent demo switch
        APIClient *api = nullptr;                  // the current-user fetch; null: the user is not fetched
        std::optional<QSslConfiguration> tls;      // trusted roots (none: the system's); verification is always on
        AppNotifications *notifications = nullptr; // null: a new business module is not announced
        ProvisionedLine *line = nullptr;           // null: no SIP line to drive
        StartGate *startGate = nullptr;            // null: exchanges never wait for the window
        // Asked at each use: the own extension is made after the manager,
        // once the start's keychain read is under way (its first computation
        // reads the keychain). Empty, or answering null: nothing to recompute.
        std::function<OwnExtension *()> ownExtension;
        QString vendorDomain;                      // the platform's base domain
        Timing timing;
    };

    explicit ProvisioningManager(Collaborators collaborators, QObject *parent = nullptr);
    ~ProvisioningManager() override;

    // Published state.
    bool isProvisioned() const { return m_isProvisioned; }
    bool isActivating() const { return m_isActivating; }
    const std::optional<QString> &error() const { return m_error; }
    // The error is the system keyring's (locked, refused, never created), not
    // the network's or the server's.
    bool errorIsKeyring() const { return m_errorIsKeyring; }
    // Pairing is held by the keyring, most likely by its password prompt.
    bool waitingForKeyring() const { return m_waitingForKeyring; }
    const std::optional<User> &currentUser() const { return m_currentUser; }
    const std::optional<QString> &provisionCode() const { return m_provisionCode; }
    const std::optional<QString> &provisionCodeFormatted() const { return m_provisionCodeFormatted; }
    CodeProvisionStatus codeStatus() const { return m_codeStatus; }
    const std::optional<QDateTime> &codeExpiresAt() const { return m_codeExpiresAt; }
    qint64 codeRemainingSeconds() const { return m_codeRemainingSeconds; }
    bool operatorEnabled() const { return m_operatorEnabled; }
    bool sessionExpired() const { return m_sessionExpired; }
    bool unlinkPromptRequested() const { return m_unlinkPromptRequested; }
    void setUnlinkPromptRequested(bool value);
    // False until the start has read the keychain (off the UI thread) and
    // decided whether this computer is linked; demo mode decides at once.
    bool linkChecked() const { return m_linkChecked; }

    // The unlink counter: rises by one with every unlinking, never otherwise.
    quint64 session() const { return m_session; }
    int refreshFailures() const { return m_refreshFailures; }
    int refreshRejections() const { return m_refreshRejections; }
    const std::optional<QDateTime> &refreshBlockedUntil() const { return m_refreshBlockedUntil; }

    // Linking state and its moves.
    void activateDemoMode();
    void applyDemoProvisioning();
    // Runs the unlink steps in their order, without suspending.
    void unlinkDevice();

    // Unlinking is a list of named steps. The manager owns the steps below;
    // the composition root writes the whole order, these and the other
    // services' clean-ups, in one table. A manager given no table runs only
    // its own steps, in this order.
    enum class OwnUnlinkStep {
        counter,         // the unlink counter rises first: replies in flight are dropped
        refreshState,    // refresh state, session-expired and prompt flags
        demoSwitchOff,
        loopsCancelled,  // pairing, countdown, sync and refresh loops
        keychainCleared,
        responseCache,
        ownExtension,
        publishedState,
        codeState,
        activityLog,
    };
    struct UnlinkStep {
        QString name;
        std::function<void()> run;
    };
    void runOwnUnlinkStep(OwnUnlinkStep step);
    void setUnlinkSteps(QList<UnlinkStep> steps);
    QStringList unlinkStepNames() const;
    void setOperatorMode(bool enabled);
    void resetCodeState();

    // Pairing by code.
    QCoro::Task<> requestCode();
    QCoro::Task<> restartCodeRequest();

    // Configuration sync.
    void startSyncLoop();
    QCoro::Task<> syncConfig(bool afterRefresh);
    // Applies one sync reply body; the decoding error when it does not read.
    [[nodiscard]] std::expected<void, DecodingError> applySyncReply(const QByteArray &body);
    void applySIPConfig(const std::optional<ProvisionSIPConfig> &sip);
    QString resolveServerHost(const std::optional<QString> &baseURL, const std::optional<QString> &slug) const;
    // The identifier that names this computer to the provisioning endpoint.
    // Only a real absence creates (and stores) a new one; a store failure is
    // an error, so nobody presents an identifier that will not be kept.
    [[nodiscard]] std::expected<QString, SecretStoreError> deviceIdentifier();
    // The same, with the store's work on the keychain's queue. What it reads
    // or stores is kept for the sync turns: the identifier outlives every
    // link, and the keyring's answer costs a thread and a dozen bus messages.
    [[nodiscard]] QCoro::Task<std::expected<QString, SecretStoreError>> deviceIdentifierAsync();

    // Token refresh: the one entry point for every caller that got a 401.
    [[nodiscard]] QCoro::Task<TokenRefreshOutcome> refreshToken();
    void startTokenRefreshLoop();
    void markTokenRefreshed();

    // The signed-in user from the backend, kept only for the same link.
    QCoro::Task<> fetchCurrentUser();

    // Removes every setting whose key starts with one of the prefixes (the
    // former user's per-user choices).
    static void removeScopedDefaults(const QStringList &prefixes);

    static QString deviceIdService() { return QStringLiteral("com.corvalto.deviceid"); }
    static QString deviceIdAccount() { return QStringLiteral("mac_device_id"); }

    KeychainManager &keychain() const { return *m_c.keychain; }
    const Collaborators &collaborators() const { return m_c; }

Q_SIGNALS:
    void isProvisionedChanged();
    void isActivatingChanged();
    void errorChanged();
    void errorIsKeyringChanged();
    void waitingForKeyringChanged();
    void currentUserChanged();
    void provisionCodeChanged();
    void provisionCodeFormattedChanged();
    void codeStatusChanged();
    void codeExpiresAtChanged();
    void codeRemainingSecondsChanged();
    void operatorEnabledChanged();
    void sessionExpiredChanged();
    void unlinkPromptRequestedChanged();
    void linkCheckedChanged();
    // Before each step of an unlinking, with the step's name.
    void unlinkStepStarting(const QString &name);

private:
    QCoro::Task<> checkLinkAtStart();
    void checkProvisioned();
    QDateTime now() const;
    void refreshOwnExtension();

    // Pairing.
    void startCodePolling();
    void startCodeCountdown();
    void scheduleCountdown(QPointer<provisioning::LoopTask> task);
    void schedulePoll(QPointer<provisioning::LoopTask> task);
    QCoro::Task<> runPollTurn(QPointer<provisioning::LoopTask> task);
    QCoro::Task<> pollCode(QPointer<provisioning::LoopTask> task);
    void countdownTick();
    QCoro::Task<> activateFromPoll(ProvisionResponse reply);
    // Every keychain entry a pairing stores or removes, in order.
    QList<KeychainManager::Change> provisioningChanges(const ProvisionResponse &reply, const QString &server) const;
    void failCodeRequest(const QString &message);
    // A failure of the keyring: `message` is shown, the store's own words
    // are logged with it.
    void failCodeRequestInKeyring(const QString &message, const SecretStoreError &error);
    void clearError();

    // Sync loop.
    void scheduleSync(QPointer<provisioning::LoopTask> task);
    QCoro::Task<> runSyncTurn(QPointer<provisioning::LoopTask> task);

    // Token refresh.
    void scheduleTokenRefresh(QPointer<provisioning::LoopTask> task);
    QCoro::Task<> runRefreshTurn(QPointer<provisioning::LoopTask> task);
    QCoro::Task<TokenRefreshOutcome> performTokenRefresh(std::shared_ptr<provisioning::RefreshFlight> flight);
    void noteRefreshRejection();

    void cancelTask(QPointer<provisioning::LoopTask> &task);

    // Setters: each publishes only a change.
    void setIsProvisioned(bool value);
    void setIsActivating(bool value);
    void setError(const std::optional<QString> &value);
    void setErrorIsKeyring(bool value);
    void setWaitingForKeyring(bool value);
    void setCurrentUser(const std::optional<User> &value);
    void setProvisionCode(const std::optional<QString> &value);
    void setProvisionCodeFormatted(const std::optional<QString> &value);
    void setCodeStatus(CodeProvisionStatus value);
    void setCodeExpiresAt(const std::optional<QDateTime> &value);
    void setCodeRemainingSeconds(qint64 value);
    void setOperatorEnabledPublished(bool value);
    void setSessionExpired(bool value);
    void setLinkChecked(bool value);
    // What a successful renewal or activation resets.
    void resetRefreshState();
    // Removes these entries in the background (what a link undone meanwhile stored).
    void forgetEntries(QList<KeychainManager::Change> changes);

    Collaborators m_c;

    bool m_isProvisioned = false;
    bool m_isActivating = false;
    std::optional<QString> m_error;
    bool m_errorIsKeyring = false;
    bool m_waitingForKeyring = false;
    std::optional<User> m_currentUser;
    std::optional<QString> m_provisionCode;
    std::optional<QString> m_provisionCodeFormatted;
    CodeProvisionStatus m_codeStatus = CodeProvisionStatus::idle;
    std::optional<QDateTime> m_codeExpiresAt;
    qint64 m_codeRemainingSeconds = 0;
    bool m_operatorEnabled = true;
    bool m_sessionExpired = false;
    bool m_unlinkPromptRequested = false;
    bool m_linkChecked = false;
    int m_refreshRejections = 0;
    std::optional<QDateTime> m_refreshRejectedSince;
    QPointer<provisioning::LoopTask> m_pollingTask;
    QPointer<provisioning::LoopTask> m_countdownTask;
    QPointer<provisioning::LoopTask> m_tokenRefreshTask;
    QPointer<provisioning::LoopTask> m_provisionCheckTask;
    std::shared_ptr<provisioning::RefreshFlight> m_refreshInFlight;
    int m_refreshFailures = 0;
    std::optional<QDateTime> m_refreshBlockedUntil;
    quint64 m_session = 0;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_codeSecret;
    QList<UnlinkStep> m_unlinkSteps;
};
