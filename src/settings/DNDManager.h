#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

class APIClient;
class ActivityLogManager;
class KeychainManager;

// Do-not-disturb of the user's own extension on the PBX. So far its reading
// and what unlinking needs; switching it comes with the settings screen.
class DNDManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    static DNDManager &shared();
    DNDManager(KeychainManager &keychain, APIClient &api, ActivityLogManager &log, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // True once the state was read from the backend during this link.
    bool loaded() const { return m_loaded; }

    // Reads the state from the PBX, once per link; failures only reach the
    // console.
    QCoro::Task<> loadDND();

    // Unlinking: off, and read again after the next link.
    void resetForUnlink();

    // Another screen read the switch from the PBX or wrote it there: every
    // screen that shows it follows this one published value.
    void adoptPbxState(bool enabled);

Q_SIGNALS:
    void isEnabledChanged();

private:
    void setIsEnabled(bool value);

    KeychainManager &m_keychain;
    APIClient &m_api;
    ActivityLogManager &m_log;
    bool m_isEnabled = false;
    bool m_loaded = false;
    // Bumped by unlinking: a reply for the former link is dropped.
    quint64 m_link = 0;
};
