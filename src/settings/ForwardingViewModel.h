#pragma once

#include "model/ForwardingRule.h"
#include "platform/Clock.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class DNDManager;
class KeychainManager;

// The forwarding rules and the PBX do-not-disturb switch of the own
// extension, read from the backend's bridge and written back as a whole 0.4 s
// after the last change. Nothing is written until a read has succeeded, so a
// failed read can never replace what the PBX holds. The switch is
// the one DNDManager publishes: this model follows it and reports what it
// read or wrote back to it.
class ForwardingViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dndEnabled READ dndEnabled NOTIFY dndEnabledChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY canEditChanged)

public:
    struct StatusMessage {
        QString text;
        bool isError = false;
        bool operator==(const StatusMessage &) const = default;
    };

    static constexpr std::chrono::milliseconds saveDelay{400};
    static constexpr std::chrono::milliseconds statusLifetime{3000};

    // `demoActive`: whether demo mode is on (its extension is then the demo
    // user's short number).
    ForwardingViewModel(KeychainManager &keychain, APIClient &api, DNDManager &dnd, Clock &clock,
                        std::function<bool()> demoActive, QObject *parent = nullptr);

    std::optional<QString> extensionName() const { return m_extensionName; }
    std::optional<QString> extensionNumber() const { return m_extensionNumber; }
    const QList<ForwardingRule> &rules() const { return m_rules; }
    bool dndEnabled() const { return m_dndEnabled; }
    bool isLoading() const { return m_isLoading; }
    std::optional<StatusMessage> statusMessage() const { return m_statusMessage; }
    // True while the last read succeeded; the screen offers edits only then.
    bool canEdit() const { return m_canEdit; }
    // A change waits for its delayed save, or a save is on the wire.
    bool hasPendingSave() const { return !m_saveTask.isNull() || m_saving; }

    QCoro::Task<> loadForwarding();
    // The screen's switch: the new value, then the delayed save.
    void setDndEnabled(bool enabled);
    void setRuleEnabled(ForwardingType type, bool enabled);
    void updateRule(ForwardingType type, const QString &destination, std::optional<qint64> timeout);
    void scheduleSave();
    QCoro::Task<> saveAll();
    void showStatus(const QString &text, bool isError);

    static QList<ForwardingRule> defaultRules();
    // The save_all body for a switch state and rule list.
    static QJsonObject saveBody(bool dnd, const QList<ForwardingRule> &rules);

    // The screen is gone: delete once no save is waiting or under way, so a
    // change made just before closing still reaches the PBX.
    void releaseWhenIdle();

Q_SIGNALS:
    void extensionChanged();
    void rulesChanged();
    void dndEnabledChanged();
    void isLoadingChanged();
    void statusMessageChanged();
    void canEditChanged();

private:
    void setExtension(const std::optional<QString> &number, const std::optional<QString> &name);
    void setRules(const QList<ForwardingRule> &rules);
    void setDndPublished(bool value);
    void setIsLoading(bool value);
    void setStatusMessage(const std::optional<StatusMessage> &message);
    void setCanEdit(bool value);
    void loadFailed(const QString &text, const QString &consoleDetail);
    void deleteIfReleased();
    QString ownNumber() const;

    KeychainManager &m_keychain;
    // Demo mode keeps no SIP user: its extension is the demo user's short number.
    std::function<bool()> m_demoActive;
    APIClient &m_api;
    DNDManager &m_dnd;
    Clock &m_clock;
    std::optional<QString> m_extensionName;
    std::optional<QString> m_extensionNumber;
    QList<ForwardingRule> m_rules;
    bool m_dndEnabled = false;
    bool m_isLoading = false;
    std::optional<StatusMessage> m_statusMessage;
    bool m_canEdit = false;
    // The number whose rules were read: a save goes to that extension only.
    QString m_loadedNumber;
    TimerHandle m_saveTask;
    bool m_saving = false;
    bool m_released = false;
};
