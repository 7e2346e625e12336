#pragma once

// What every operator console and service in a test needs besides the
// pieces the test is about: an activity log in the test's private data
// folder, the shell's navigation and the source of backend events.
#include "api/AppNotifications.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

#include <QDir>

struct ConsoleBasics {
    // The clock of a test that moves none of its own.
    ManualClock clock;
    ActivityLogManager log{ActivityLogManager::defaultLogFilePath(), clock};
    ShellNavigation navigation;
    AppNotifications events;

    // A console over `service` and `layouts` with these basics, on a linked
    // computer with operator mode and demo mode off.
    OperatorConsole::Collaborators console(OperatorService &service, OperatorLayoutStore &layouts, Notices &notices,
                                           Clock &consoleClock)
    {
        OperatorConsole::Collaborators c;
        c.service = &service;
        c.layoutStore = &layouts;
        c.notices = &notices;
        c.log = &log;
        c.clock = &consoleClock;
        c.navigation = &navigation;
        c.isProvisioned = [] { return true; };
        c.operatorEnabled = [] { return true; };
        return c;
    }
};

// A console of its own for screens that only need one to talk to: an
// operator service that never polls and a layout store over an in-memory
// keychain.
class StandaloneConsole {
public:
    explicit StandaloneConsole(const QString &keychainFile = QStringLiteral("standalone-console.conf"))
        : m_keychain(m_store, QDir::tempPath() + QLatin1Char('/') + keychainFile)
        , m_service(serviceCollaborators())
        , m_layouts(m_keychain)
        , m_console(m_basics.console(m_service, m_layouts, m_notices, m_clock))
    {
    }

    OperatorConsole &console() { return m_console; }
    OperatorService &service() { return m_service; }
    OperatorLayoutStore &layouts() { return m_layouts; }
    ShellNavigation &navigation() { return m_basics.navigation; }
    KeychainManager &keychain() { return m_keychain; }
    Notices &notices() { return m_notices; }

private:
    OperatorService::Collaborators serviceCollaborators()
    {
        OperatorService::Collaborators c;
        c.log = &m_basics.log;
        c.events = &m_basics.events;
        c.clock = &m_clock;
        c.notices = &m_notices;
        c.keychain = &m_keychain;
        return c;
    }

    ConsoleBasics m_basics;
    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_store;
    KeychainManager m_keychain;
    OperatorService m_service;
    OperatorLayoutStore m_layouts;
    OperatorConsole m_console;
};
