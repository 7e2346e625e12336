#include "chat/WAInboxStore.h"

#include "api/DemoBackends.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxAnnouncer.h"
#include "chat/WAInboxRows.h"
#include "chat/WAInboxSnapshot.h"
#include "chat/WAInboxSync.h"
#include "chat/platform/WANotifications.h"
#include "platform/AppVisibility.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>

// The store's own state (started, what the user sees, the screens' state)
// and the steps that take more than one part; each part keeps the rest.

WAInboxStore::WAInboxStore(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_screen(new WAChatScreenState(clock(), this))
{
    if (m_with.visibility) {
        m_appActive = m_with.visibility->isActive();
        m_appVisible = m_with.visibility->isWindowShown();
    }
    makeParts();
    if (m_with.notifications) {
        connect(m_with.notifications, &WANotifications::openRequested, this, [this](qint64 id) {
            if (m_with.presentInbox)
                m_with.presentInbox();
            m_screen->setOpenRequest(id);
        });
    }
}

WAInboxStore::~WAInboxStore() = default;

void WAInboxStore::makeParts()
{
    WAInboxSync::Collaborators sync;
    sync.api = m_with.api;
    sync.clock = m_with.clock;
    sync.refreshToken = m_with.refreshToken;
    sync.basePeriod = [this] { return basePeriod(); };
    sync.archivedVisible = [this] { return m_isArchivedVisible; };
    sync.publish = [this](bool withClosed) { publishConversations(withClosed, true); };
    sync.saveSnapshot = [this] { saveCache(false, false); };
    m_sync = std::make_unique<WAInboxSync>(std::move(sync));

    WAInboxSnapshot::Collaborators snapshot;
    snapshot.conversationsCache = m_with.conversationsCache;
    snapshot.keychain = m_with.keychain;
    snapshot.clock = m_with.clock;
    snapshot.sync = m_sync.get();
    snapshot.started = [this] { return m_started; };
    snapshot.demoActive = m_with.demoActive;
    snapshot.currentUser = m_with.currentUser;
    snapshot.selfMatchedUserId = [this] { return m_actions->selfMatchedUserId(); };
    snapshot.restored = [this] {
        publishConversations(false, false);
        m_sync->noteRestored(!m_rows->conversations().isEmpty());
    };
    snapshot.discarded = [this] {
        publishConversations(false, false);
        [](QPointer<WAInboxStore> store) -> QCoro::Task<> {
            if (store)
                co_await store->refresh(false);
        }(this);
    };
    m_snapshot = std::make_unique<WAInboxSnapshot>(std::move(snapshot));

    m_rows = std::make_unique<WAInboxRows>(m_with.clock);

    WAInboxAnnouncer::Collaborators announcer;
    announcer.api = m_with.api;
    announcer.prefs = m_with.prefs;
    announcer.unread = m_with.unread;
    announcer.notifications = m_with.notifications;
    announcer.launcher = m_with.launcher;
    announcer.contactName = m_with.contactName;
    announcer.refreshContacts = m_with.refreshContacts;
    announcer.playBannerSound = m_with.playBannerSound;
    m_announcer = std::make_unique<WAInboxAnnouncer>(std::move(announcer));

    WAInboxActionsService::Collaborators actions;
    actions.api = m_with.api;
    actions.clock = m_with.clock;
    actions.log = m_with.log;
    actions.notices = m_with.notices;
    actions.keychain = m_with.keychain;
    actions.currentUser = m_with.currentUser;
    actions.ownUserId = [this] { return effectiveUserId(); };
    m_actions = std::make_unique<WAInboxActionsService>(std::move(actions));

    // The parts' published state is the store's.
    connect(m_sync.get(), &WAInboxSync::isLoadingChanged, this, &WAInboxStore::isLoadingChanged);
    connect(m_sync.get(), &WAInboxSync::hasLoadedChanged, this, &WAInboxStore::hasLoadedChanged);
    connect(m_sync.get(), &WAInboxSync::loadFailedChanged, this, &WAInboxStore::loadFailedChanged);
    connect(m_sync.get(), &WAInboxSync::cycleFinished, this, &WAInboxStore::cycleFinished);
    connect(m_sync.get(), &WAInboxSync::tableChanged, m_snapshot.get(), &WAInboxSnapshot::markDirty);
    connect(m_rows.get(), &WAInboxRows::conversationsChanged, this, &WAInboxStore::conversationsChanged);
    connect(m_announcer.get(), &WAInboxAnnouncer::bannerChanged, this, &WAInboxStore::bannerChanged);
    connect(m_announcer.get(), &WAInboxAnnouncer::badgeLabelChanged, this, &WAInboxStore::badgeLabelChanged);
    connect(m_announcer.get(), &WAInboxAnnouncer::namesChanged, this, &WAInboxStore::changed);
    connect(m_actions.get(), &WAInboxActionsService::ownAgentChanged, m_snapshot.get(),
            &WAInboxSnapshot::followSelfMatchedUser);
    connect(m_actions.get(), &WAInboxActionsService::ownAgentChanged, this, &WAInboxStore::changed);
}

ConversationsCacheQueue &WAInboxStore::conversationsCache() const
{
    return required(m_with.conversationsCache, "WAInboxStore: conversationsCache");
}

Clock &WAInboxStore::clock() const
{
    return required(m_with.clock, "WAInboxStore: clock");
}

WAChatPrefs &WAInboxStore::prefs() const
{
    return required(m_with.prefs, "WAInboxStore: chat preferences");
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
    m_actions->matchOwnAgentLater();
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

void WAInboxStore::stop()
{
    m_sync->stopPolling();
    unobserve();
    m_actions->stop();
    m_snapshot->stopFollowingUser();
    m_started = false;
    m_restoring = false;
}

void WAInboxStore::reset()
{
    m_sync->stopPolling();
    unobserve();
    m_snapshot->stopFollowingUser();
    m_started = false;
    m_restoring = false;
    ++m_generation;
    m_openConversationId.reset();
    m_isTabVisible = false;
    m_isArchivedVisible = false;
    m_screen->setSelectedConversationId(std::nullopt);
    m_screen->clearConversationChoices();
    m_rows->reset();
    m_sync->reset();
    // The file and its key go too, queued before any later load or write.
    m_snapshot->reset();
    m_announcer->reset();
    m_screen->setOpenRequest(std::nullopt);
    setWhatsAppTools(std::nullopt);
    m_screen->setPendingComposerFocus(std::nullopt);
    m_actions->reset();
    m_screen->clearCloseArming();
    m_systemAsleep = false;
    if (m_with.prefs) {
        prefs().reload();
        updateBadge();
    }
    m_announcer->withdrawAll();
    // What the former user did in the simulated inbox goes too.
    if (DemoBackends *simulated = m_with.simulated ? m_with.simulated() : nullptr)
        simulated->reseedConversations();
}

std::optional<Conversation> WAInboxStore::conversation(qint64 id) const
{
    return m_rows->conversation(id);
}

// ---- published state -------------------------------------------------------------

const QList<Conversation> &WAInboxStore::conversations() const
{
    return m_rows->conversations();
}

bool WAInboxStore::isLoading() const
{
    return m_sync->isLoading();
}

bool WAInboxStore::hasLoaded() const
{
    return m_sync->hasLoaded();
}

bool WAInboxStore::loadFailed() const
{
    return m_sync->loadFailed();
}

const std::optional<WABanner> &WAInboxStore::banner() const
{
    return m_announcer->banner();
}

void WAInboxStore::clearBanner()
{
    m_announcer->clearBanner();
}

const std::optional<QString> &WAInboxStore::badgeLabel() const
{
    return m_announcer->badgeLabel();
}

int WAInboxStore::voiceUnread() const
{
    return m_rows->voiceUnread();
}

void WAInboxStore::setSupportsWhatsAppTools(bool supported)
{
    setWhatsAppTools(supported);
}

void WAInboxStore::setWhatsAppTools(std::optional<bool> supported)
{
    if (m_supportsWhatsAppTools == supported)
        return;
    m_supportsWhatsAppTools = supported;
    Q_EMIT supportsWhatsAppToolsChanged();
}

const std::optional<qint64> &WAInboxStore::openRequest() const
{
    return m_screen->openRequest();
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
        m_sync->stopPolling();
    else
        planPolling();
    if (isShown() != before)
        Q_EMIT visibilityChanged(isShown());
}

// ---- polling ----------------------------------------------------------------------

void WAInboxStore::planPolling()
{
    if (!m_started || m_systemAsleep || m_restoring)
        return;
    m_sync->startPolling();
}

std::chrono::seconds WAInboxStore::basePeriod() const
{
    if (m_appActive)
        return m_isTabVisible || m_openConversationId ? frontPeriod : activePeriod;
    return m_appVisible ? activePeriod : backgroundPeriod;
}

QCoro::Task<> WAInboxStore::refresh(bool includeClosed)
{
    return m_sync->refresh(includeClosed);
}

void WAInboxStore::takeFullList(const QList<Conversation> &rows, const std::optional<QString> &serverTime)
{
    m_sync->takeFullList(rows, serverTime);
}

QHash<qint64, Conversation> WAInboxStore::reconciledFullList(const QList<Conversation> &rows) const
{
    return m_sync->reconciledFullList(rows);
}

QHash<qint64, Conversation> WAInboxStore::appliedChanges(const QList<Conversation> &rows) const
{
    return m_sync->appliedChanges(rows);
}

QHash<qint64, Conversation> WAInboxStore::mergedClosedLists(const QList<Conversation> &rows) const
{
    return m_sync->mergedClosedLists(rows);
}

void WAInboxStore::requestFullList()
{
    m_sync->requestFullList();
}

// ---- snapshot ---------------------------------------------------------------------

void WAInboxStore::saveCache(bool force, bool sync)
{
    m_snapshot->save(force, sync);
}

QCoro::Task<> WAInboxStore::loadCache()
{
    return m_snapshot->load();
}

void WAInboxStore::userDidChange(qint64 userId)
{
    m_snapshot->userDidChange(userId);
}

std::optional<qint64> WAInboxStore::effectiveUserId() const
{
    return m_snapshot->effectiveUserId();
}

void WAInboxStore::noteCurrentUser()
{
    m_snapshot->followCurrentUser();
}

QList<ConversationMessage> WAInboxStore::messages(qint64 conversationId) const
{
    return m_snapshot->messages(conversationId);
}

void WAInboxStore::cacheMessages(const QList<ConversationMessage> &messages, qint64 conversationId,
                                 quint64 generation)
{
    if (generation != m_generation)
        return;
    m_snapshot->keepMessages(messages, conversationId);
}

// ---- rows, read marks and announcements --------------------------------------------

void WAInboxStore::publishConversations(bool withClosed, bool fromServer)
{
    const bool inboxInFront = m_appActive && m_isTabVisible;
    QList<Conversation> list = m_rows->arrange(m_sync->table(), inboxInFront ? m_openConversationId : std::nullopt);
    if (fromServer) {
        const QList<Conversation> &shown = m_rows->conversations();
        if (m_sync->syncedOnce())
            m_announcer->announce(shown, list, m_appActive, inboxInFront);
        if (m_openConversationId && !withClosed) {
            const qint64 open = *m_openConversationId;
            const auto before =
                std::find_if(shown.cbegin(), shown.cend(), [open](const Conversation &c) { return c.id == open; });
            const bool wasOpen = before != shown.cend() && before->status != ConversationStatus::closed;
            const bool listed =
                std::any_of(list.cbegin(), list.cend(), [open](const Conversation &c) { return c.id == open; });
            // The open chat left the open list: it was closed meanwhile.
            if (wasOpen && !listed)
                m_sync->requestClosedLists();
        }
    }
    m_rows->publish(std::move(list));
    if (withClosed) {
        QSet<qint64> ids;
        ids.reserve(m_rows->conversations().size());
        for (const Conversation &c : m_rows->conversations())
            ids.insert(c.id);
        prefs().prune(ids);
    }
    updateBadge();
    if (fromServer && !m_sync->syncedOnce()) {
        m_sync->noteSynced();
        m_announcer->refreshContactNames();
    }
}

void WAInboxStore::noteOutgoingPreview(qint64 conversationId, const QString &text)
{
    m_rows->noteOutgoingPreview(conversationId, text, m_sync->table());
}

void WAInboxStore::revertOutgoingPreview(qint64 conversationId)
{
    m_rows->revertOutgoingPreview(conversationId);
}

void WAInboxStore::changeRow(qint64 conversationId, const std::function<void(Conversation &)> &change)
{
    m_rows->changeRow(conversationId, change);
    // The snapshot follows the table's change.
    m_sync->changeEntry(conversationId, change);
    updateBadge();
}

void WAInboxStore::applyLocalChange(const Conversation &changed)
{
    if (!conversation(changed.id))
        return;
    changeRow(changed.id, [operatorId = changed.operatorId, operatorName = changed.operatorName,
                           status = changed.status](Conversation &c) {
        c.operatorId = operatorId;
        c.operatorName = operatorName;
        c.status = status;
    });
}

void WAInboxStore::markHandedToAI(qint64 conversationId)
{
    changeRow(conversationId, [](Conversation &c) {
        c.operatorId.reset();
        c.operatorName.reset();
        c.status = ConversationStatus::ai;
    });
}

void WAInboxStore::markClosed(qint64 conversationId)
{
    changeRow(conversationId, [](Conversation &c) {
        c.status = ConversationStatus::closed;
        c.unreadCount = 0;
    });
}

void WAInboxStore::markTransferred(qint64 conversationId, qint64 userId, const QString &name)
{
    changeRow(conversationId, [userId, name](Conversation &c) {
        c.operatorId = userId;
        c.operatorName = name;
        c.status = ConversationStatus::active;
    });
}

void WAInboxStore::removeConversation(qint64 conversationId)
{
    if (!m_sync->remove({conversationId}))
        return;
    m_sync->requestFullList();
    m_snapshot->forgetMessages({conversationId});
    publishConversations(false, false);
}

bool WAInboxStore::isMuted(qint64 conversationId) const
{
    return prefs().muted().contains(conversationId);
}

void WAInboxStore::markRead(qint64 conversationId)
{
    if (prefs().markedUnread().contains(conversationId))
        prefs().clearUnreadMark(conversationId);
    m_rows->markRead(conversationId);
    const QHash<qint64, Conversation> &table = m_sync->table();
    const auto entry = table.constFind(conversationId);
    if (entry != table.cend() && entry->unreadCount != 0)
        m_sync->changeEntry(conversationId, [](Conversation &c) { c.unreadCount = 0; });
    updateBadge();
    m_announcer->withdraw(conversationId);
}

void WAInboxStore::toggleUnread(const Conversation &conversation)
{
    if (conversation.unreadCount > 0 || prefs().markedUnread().contains(conversation.id)) {
        markRead(conversation.id);
    } else {
        prefs().markUnread(conversation.id);
        updateBadge();
    }
    Q_EMIT changed();
}

void WAInboxStore::toggleMute(qint64 conversationId)
{
    prefs().toggleMute(conversationId);
    // The pending count and the launcher badge leave muted chats out.
    updateBadge();
    Q_EMIT changed();
}

int WAInboxStore::unreadChatCount() const
{
    return m_announcer->unreadChatCount(m_rows->conversations());
}

int WAInboxStore::pendingChatCount() const
{
    return m_announcer->pendingChatCount(m_rows->conversations());
}

void WAInboxStore::updateBadge()
{
    m_announcer->updateBadge(m_rows->conversations(), m_rows->voiceUnread());
}

std::optional<qint64> WAInboxStore::matchOwnAgent(const QList<ChatOperator> &agents,
                                                  const std::optional<QString> &username,
                                                  const std::optional<QString> &shortExtension)
{
    return WAInboxActionsService::matchOwnAgent(agents, username, shortExtension);
}

// ---- actions ----------------------------------------------------------------------

QCoro::Task<WAInboxStore::ActionOutcome> WAInboxStore::postAction(APIEndpoint endpoint, QJsonObject body)
{
    return m_actions->postAction(std::move(endpoint), std::move(body));
}

QCoro::Task<std::expected<qint64, WAError>> WAInboxStore::startChat(QString phone, std::optional<QString> contactName,
                                                                    QString body)
{
    QPointer<WAInboxStore> self(this);
    auto pending = m_actions->startChat(std::move(phone), std::move(contactName), std::move(body));
    std::expected<qint64, WAError> started = co_await pending;
    // Its id goes back once the list holds it.
    if (started && self)
        co_await refresh(false);
    co_return started;
}

QCoro::Task<std::expected<QList<ChatOperator>, WAInboxStore::AgentsFailure>> WAInboxStore::loadAgents()
{
    return m_actions->loadAgents();
}

QCoro::Task<bool> WAInboxStore::transferToAI(Conversation conversation)
{
    QPointer<WAInboxStore> self(this);
    const qint64 id = conversation.id;
    auto pending = m_actions->transferToAI(id);
    const bool accepted = co_await pending;
    if (!self || !accepted)
        co_return false;
    markHandedToAI(id);
    co_await refresh(false);
    co_return true;
}

QCoro::Task<bool> WAInboxStore::transfer(Conversation conversation, qint64 userId, QString name)
{
    QPointer<WAInboxStore> self(this);
    const qint64 id = conversation.id;
    auto pending = m_actions->transfer(id, userId, name);
    const bool accepted = co_await pending;
    if (!self || !accepted)
        co_return false;
    markTransferred(id, userId, name);
    // The owner changed on the server: the next cycle reads the full list.
    m_sync->requestFullList();
    co_await refresh(false);
    co_return true;
}

void WAInboxStore::armClose(qint64 conversationId)
{
    m_screen->armClose(conversationId);
}

bool WAInboxStore::isCloseArmed(qint64 conversationId) const
{
    return m_screen->isCloseArmed(conversationId);
}

void WAInboxStore::scheduleCloseDisarm()
{
    m_screen->scheduleCloseDisarm();
}

QCoro::Task<bool> WAInboxStore::close(Conversation conversation)
{
    if (m_screen->pressClose(conversation.id) != WACloseConfirm::PressOutcome::confirmed)
        co_return false;
    auto closing = performClose(std::move(conversation));
    const bool closed = co_await closing;
    co_return closed;
}

QCoro::Task<bool> WAInboxStore::performClose(Conversation conversation)
{
    QPointer<WAInboxStore> self(this);
    const qint64 id = conversation.id;
    auto pending = m_actions->close(id);
    const bool accepted = co_await pending;
    if (!self || !accepted)
        co_return false;
    // The backend keeps one archived WhatsApp conversation per number: the
    // older ones of the same number leave the lists with it.
    if (conversation.channel == ConversationChannel::whatsapp && conversation.contactPhone
        && !conversation.contactPhone->isEmpty()) {
        QSet<qint64> older;
        for (const Conversation &c : m_rows->conversations()) {
            if (c.id != id && c.channel == ConversationChannel::whatsapp && c.status == ConversationStatus::closed
                && c.contactPhone == conversation.contactPhone)
                older.insert(c.id);
        }
        if (!older.isEmpty()) {
            m_rows->removeRows(older);
            m_sync->remove(older);
            m_snapshot->forgetMessages(older);
            m_snapshot->markDirty();
        }
    }
    markClosed(id);
    if (prefs().markedUnread().contains(id))
        prefs().clearUnreadMark(id);
    updateBadge();
    co_await refresh(true);
    co_return true;
}
