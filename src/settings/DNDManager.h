#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class ActivityLogManager;
class KeychainManager;

// Do-not-disturb of the user's own extension on the PBX: read once per link
// through the bridge's status, switched through set_dnd. The settings
// screen's row is the only writer; the top bar and the screen read it.
class DNDManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)

public:
    // The switch's reply, read from the top of the body (no envelope).
    struct DNDToggleResponse {
        bool success = false;
        std::optional<QString> message;
        std::optional<QString> error;

        [[nodiscard]] static Decoded<DNDToggleResponse> fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
        bool operator==(const DNDToggleResponse &) const = default;
    };

    // `demoActive`: whether demo mode is on (its extension is then the demo
    // user's short number).
    DNDManager(KeychainManager &keychain, APIClient &api, ActivityLogManager &log, std::function<bool()> demoActive,
               QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // A switch request is in flight.
    bool isBusy() const { return m_isBusy; }
    // True once the state was read from the backend during this link.
    bool loaded() const { return m_loaded; }

    // Reads the state from the PBX, once per link; failures only reach the
    // console.
    QCoro::Task<> loadDND();

    // Asks the PBX for the opposite state. Nothing on success, otherwise the
    // Spanish text to show.
    QCoro::Task<std::optional<QString>> toggleDND();

    // Unlinking: off, and read again after the next link.
    void resetForUnlink();

    // Another screen read the switch from the PBX or wrote it there: every
    // screen that shows it follows this one published value.
    void adoptPbxState(bool enabled);

Q_SIGNALS:
    void isEnabledChanged();
    void isBusyChanged();

private:
    void setIsEnabled(bool value);
    void setIsBusy(bool value);

    KeychainManager &m_keychain;
    APIClient &m_api;
    ActivityLogManager &m_log;
    std::function<bool()> m_demoActive;
    bool m_isEnabled = false;
    bool m_isBusy = false;
    bool m_loaded = false;
    // Bumped by unlinking: a reply for the former link is dropped.
    quint64 m_link = 0;
};
