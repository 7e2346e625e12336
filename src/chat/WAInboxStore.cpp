#include "chat/WAInboxStore.h"

#include "api/APIClient.h"
#include "api/DemoBackends.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatScreenState.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "chat/platform/WANotifications.h"
#include "model/ActivityLogManager.h"
#include "platform/AppVisibility.h"
#include "platform/Required.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"
#include "ui/UnreadCountManager.h"

#include <QCoreApplication>
#include <QPointer>

// The store's state, its start and reset, and what the user sees. Polling,
// the snapshot, the published rows and the actions live in WAInbox*.cpp next
// to this file.

WAInboxStore::WAInboxStore(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_screen(new WAChatScreenState(clock(), this))
{
    if (m_with.visibility) {
        m_appActive = m_with.visibility->isActive();
        m_appVisible = m_with.visibility->isWindowShown();
    }
    if (m_with.notifications) {
        connect(m_with.notifications, &WANotifications::openRequested, this, [this](qint64 id) {
            if (m_with.presentInbox)
                m_with.presentInbox();
            m_screen->setOpenRequest(id);
        });
    }
}

WAInboxStore::~WAInboxStore()
{
    m_pollWait.cancel();
    m_selfMatch.cancel();
}

ConversationsCacheQueue &WAInboxStore::conversationsCache() const
{
    return required(m_with.conversationsCache, "WAInboxStore: conversationsCache");
}

APIClient &WAInboxStore::api() const
{
    return required(m_with.api, "WAInboxStore: API client");
}

Clock &WAInboxStore::clock() const
{
    return required(m_with.clock, "WAInboxStore: clock");
}

ActivityLogManager &WAInboxStore::activityLog() const
{
    return required(m_with.log, "WAInboxStore: activity log");
}

Notices &WAInboxStore::notices() const
{
    return required(m_with.notices, "WAInboxStore: notices");
}

WAChatPrefs &WAInboxStore::prefs() const
{
    return required(m_with.prefs, "WAInboxStore: chat preferences");
}

UnreadCountManager &WAInboxStore::unread() const
{
    return required(m_with.unread, "WAInboxStore: unread counters");
}

KeychainManager &WAInboxStore::keychain() const
{
    return required(m_with.keychain, "WAInboxStore: keychain");
}

bool WAInboxStore::demoActive() const
{
    return m_with.demoActive && m_with.demoActive();
}

// ---- start and reset ----------------------------------------------------------------

void WAInboxStore::start()
{
    if (m_started)
        return;
    if (!m_with.mayStart || !m_with.mayStart())
        return;
    m_started = true;
    prefs().reload();
    // The state as it is now: nothing was followed while the inbox was off.
    if (m_with.visibility) {
        m_appActive = m_with.visibility->isActive();
        m_appVisible = m_with.visibility->isWindowShown();
        m_systemAsleep = m_with.visibility->isAsleep();
    }
    observe();
    noteCurrentUser();
    startup(m_generation);
    selfMatchLater();
}

void WAInboxStore::observe()
{
    if (AppVisibility *visibility = m_with.visibility) {
        m_observers << connect(visibility, &AppVisibility::activeChanged, this, [this](bool active) {
            if (active) {
                appDidBecomeActive();
            } else {
                appDidResignActive();
                // Whatever changed is on disk before the user turns away.
                saveCache(true, false);
            }
        });
        m_observers << connect(visibility, &AppVisibility::windowShownChanged, this, [this] { updateAppVisibility(); });
        m_observers << connect(visibility, &AppVisibility::asleepChanged, this,
                               [this](bool asleep) { setSystemAsleep(asleep); });
    }
    // The snapshot is complete before the process ends, and nothing is asked
    // of the backend while the application goes.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_observers << connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            saveCache(true, true);
            stop();
        });
    }
}

void WAInboxStore::unobserve()
{
    for (const QMetaObject::Connection &c : std::as_const(m_observers))
        disconnect(c);
    m_observers.clear();
}

QCoro::Task<> WAInboxStore::startup(quint64 generation)
{
    QPointer<WAInboxStore> self(this);
    m_restoring = true;
    co_await loadCache();
    if (!self || generation != m_generation)
        co_return;
    m_restoring = false;
    planPolling();
}

void WAInboxStore::selfMatchLater()
{
    // Without a user record the operator is found among the agents by
    // extension, so that a transfer never offers the operator themself.
    const quint64 generation = m_generation;
    m_selfMatch.cancel();
    m_selfMatch = clock().after(selfMatchDelay, this, [this, generation] {
        if (generation != m_generation || !m_started || m_selfMatchedUserId)
            return;
        if (m_with.currentUser && m_with.currentUser())
            return;
        [](QPointer<WAInboxStore> store) -> QCoro::Task<> {
            if (store)
                co_await store->loadAgents();
        }(this);
    });
}

void WAInboxStore::stop()
{
    stopPollLoop();
    unobserve();
    m_selfMatch.cancel();
    m_lastUserId.reset();
    m_started = false;
    m_restoring = false;
}

void WAInboxStore::reset()
{
    stopPollLoop();
    unobserve();
    m_lastUserId.reset();
    m_started = false;
    m_restoring = false;
    ++m_generation;
    clearBackoff();
    m_openConversationId.reset();
    m_isTabVisible = false;
    m_isArchivedVisible = false;
    m_screen->setSelectedConversationId(std::nullopt);
    m_screen->clearConversationChoices();
    m_outgoingPreviews.clear();
    m_previewsBeforeSend.clear();
    setConversations({});
    m_byId.clear();
    m_messageCache.clear();
    m_serverTime.reset();
    m_incremental.reset();
    m_lastFullSync.reset();
    m_syncedOnce = false;
    m_cacheDirty = false;
    m_cacheUserId.reset();
    m_cacheDeferred = false;
    // Not waited for: the queue runs it before any later load or write.
    conversationsCache().removeCache(false);
    m_closedRequested = false;
    m_voiceUnread = 0;
    m_cycle = 0;
    setHasLoaded(false);
    setLoadFailed(false);
    setBanner(std::nullopt);
    m_screen->setOpenRequest(std::nullopt);
    if (m_supportsWhatsAppTools) {
        m_supportsWhatsAppTools.reset();
        Q_EMIT supportsWhatsAppToolsChanged();
    }
    m_screen->setPendingComposerFocus(std::nullopt);
    m_agentsCache.reset();
    m_selfMatchedUserId.reset();
    m_selfMatch.cancel();
    m_screen->clearCloseArming();
    m_systemAsleep = false;
    if (m_with.prefs) {
        prefs().reload();
        updateBadge();
    }
    if (m_with.notifications)
        m_with.notifications->removeAll();
    // What the former user did in the simulated inbox goes too.
    if (DemoBackends *simulated = m_with.simulated ? m_with.simulated() : nullptr)
        simulated->reseedConversations();
}

std::optional<Conversation> WAInboxStore::conversation(qint64 id) const
{
    for (const Conversation &c : m_conversations) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

// ---- published fields -----------------------------------------------------------------

void WAInboxStore::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void WAInboxStore::setHasLoaded(bool value)
{
    if (m_hasLoaded == value)
        return;
    m_hasLoaded = value;
    Q_EMIT hasLoadedChanged();
}

void WAInboxStore::setLoadFailed(bool value)
{
    if (m_loadFailed == value)
        return;
    m_loadFailed = value;
    Q_EMIT loadFailedChanged();
}

void WAInboxStore::setBanner(std::optional<WABanner> banner)
{
    if (m_banner == banner)
        return;
    m_banner = std::move(banner);
    Q_EMIT bannerChanged();
}

void WAInboxStore::clearBanner()
{
    setBanner(std::nullopt);
}

const std::optional<qint64> &WAInboxStore::openRequest() const
{
    return m_screen->openRequest();
}

void WAInboxStore::setSupportsWhatsAppTools(bool supported)
{
    if (m_supportsWhatsAppTools == supported)
        return;
    m_supportsWhatsAppTools = supported;
    Q_EMIT supportsWhatsAppToolsChanged();
}

const std::optional<qint64> &WAInboxStore::selectedConversationId() const
{
    return m_screen->selectedConversationId();
}

const std::optional<qint64> &WAInboxStore::pendingComposerFocus() const
{
    return m_screen->pendingComposerFocus();
}

const QHash<qint64, QString> &WAInboxStore::drafts() const
{
    return m_screen->drafts();
}

const QHash<qint64, WATranslationMode> &WAInboxStore::translationModes() const
{
    return m_screen->translationModes();
}

const QHash<qint64, QString> &WAInboxStore::operatorLanguages() const
{
    return m_screen->operatorLanguages();
}

const WACloseConfirm &WAInboxStore::closeArming() const
{
    return m_screen->closeArming();
}

// ---- what the user sees -----------------------------------------------------------

void WAInboxStore::setTabVisible(bool visible)
{
    if (m_isTabVisible == visible)
        return;
    m_isTabVisible = visible;
    if (visible && m_openConversationId && m_appActive)
        markRead(*m_openConversationId);
    planPolling();
}

void WAInboxStore::setArchivedVisible(bool visible)
{
    if (m_isArchivedVisible == visible)
        return;
    m_isArchivedVisible = visible;
    if (visible) {
        [](QPointer<WAInboxStore> store) -> QCoro::Task<> {
            if (store)
                co_await store->refresh(true);
        }(this);
    }
}

void WAInboxStore::setOpenConversationId(std::optional<qint64> id)
{
    m_openConversationId = id;
}

void WAInboxStore::appDidBecomeActive()
{
    m_appActive = true;
    const bool shown = m_with.visibility ? m_with.visibility->isWindowShown() : true;
    if (shown != m_appVisible) {
        m_appVisible = shown;
        Q_EMIT visibilityChanged(isShown());
    }
    if (m_isTabVisible && m_openConversationId)
        markRead(*m_openConversationId);
    planPolling();
}

void WAInboxStore::appDidResignActive()
{
    m_appActive = false;
    planPolling();
}

void WAInboxStore::updateAppVisibility()
{
    const bool shown = m_with.visibility ? m_with.visibility->isWindowShown() : true;
    if (shown == m_appVisible)
        return;
    m_appVisible = shown;
    planPolling();
    Q_EMIT visibilityChanged(isShown());
}

void WAInboxStore::setSystemAsleep(bool asleep)
{
    const bool before = isShown();
    m_systemAsleep = asleep;
    if (asleep)
        stopPollLoop();
    else
        planPolling();
    if (isShown() != before)
        Q_EMIT visibilityChanged(isShown());
}
