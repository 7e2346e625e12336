// The chat's face: the toast, the parts made and wired to one another, and
// the published state and actions handed on to the part that keeps them.
#include "chat/WAChatViewModel.h"

#include "chat/WAChatRows.h"
#include "model/ActivityLogManager.h"
#include "platform/Required.h"

// The collaborators are stored before the body runs, which makeParts relies on: it copies each
// part's pointers and hooks out of m_with.
WAChatViewModel::WAChatViewModel(Conversation conversation, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
    makeParts(std::move(conversation));
}

// Members go in reverse order of declaration: sending first, ownership last of the parts, then the
// toast and the collaborators. Moving a part in the header therefore changes which others are
// still alive while it is torn down.
WAChatViewModel::~WAChatViewModel() = default;

// The clock may be left null in the collaborators, so it is checked at each use and not when the
// chat is made; the text names the missing piece.
Clock &WAChatViewModel::clock() const
{
    return required(m_with.clock, "WAChatViewModel: clock");
}

// Builds the parts and gives each the hooks through which it reaches the others. The hooks capture
// the face and look the part up when called, so the sync can be given hooks to the reply window
// and the attachments, which are made after it. This holds as long as no part's constructor calls
// a hook whose target is not built yet.
void WAChatViewModel::makeParts(Conversation conversation)
{
    // Both numbers are read here because the conversation is moved into the ownership part further
    // down; the id is still needed for three parts after that, and the unread count is kept as it
    // was at opening.
    const qint64 id = conversation.id;
    const qint64 unreadAtOpen = conversation.unreadCount;
    const auto failure = [this](const std::optional<QString> &toast, const QString &logLine) {
        reportFailure(toast, logLine);
    };
    // The written return type matters in both lambdas: without it they would return a copy, and
    // the hook, which promises a reference, would refer to a temporary already destroyed.
    const auto current = [this]() -> const Conversation & { return m_ownership->conversation(); };
    const auto listed = [this]() -> const QList<ConversationMessage> & { return m_sync->messages(); };

    // Ownership comes first and takes the conversation itself. It needs no other part, only the
    // face's failure report, while the rest read the conversation back from it through `current`.
    WAChatOwnership::Collaborators ownership;
    ownership.store = m_with.store;
    ownership.api = m_with.api;
    ownership.currentUser = m_with.currentUser;
    ownership.reportFailure = failure;
    m_ownership = std::make_unique<WAChatOwnership>(std::move(conversation), std::move(ownership));

    // The sync leans on three other parts: it has ownership reread the store, the reply window
    // check and expire, and the attachments refresh. The hooks that start asynchronous work return
    // the part's task, so the sync can await it.
    WAChatSync::Collaborators sync;
    sync.store = m_with.store;
    sync.api = m_with.api;
    sync.clock = m_with.clock;
    sync.notifications = m_with.notifications;
    sync.contactName = m_with.contactName;
    sync.stopPlayback = m_with.stopPlayback;
    sync.conversation = current;
    sync.refreshConversation = [this] { m_ownership->refreshFromStore(); };
    sync.checkWindow = [this] { return m_replyWindow->checkWindow(); };
    sync.updateWindowExpiry = [this] { m_replyWindow->updateWindowExpiry(); };
    sync.refreshAttachments = [this] { return m_attachments->refreshAttachments(); };
    sync.needsAttachmentRefresh = [this] { return m_attachments->needsAttachmentRefresh(); };
    sync.toast = [this](const QString &text) { setToast(text); };
    m_sync = std::make_unique<WAChatSync>(id, unreadAtOpen, std::move(sync));

    WAChatReplyWindow::Collaborators window;
    window.store = m_with.store;
    window.api = m_with.api;
    window.clock = m_with.clock;
    window.conversation = current;
    window.reportFailure = failure;
    m_replyWindow = std::make_unique<WAChatReplyWindow>(std::move(window));

    // Translation reads the list through `listed` but may not change it: what it reads back goes
    // through the sync, which stays the only writer of the messages.
    WAChatTranslation::Collaborators translation;
    translation.store = m_with.store;
    translation.api = m_with.api;
    translation.conversation = current;
    translation.messages = listed;
    translation.applyTranslations = [this](const QHash<qint64, std::optional<QString>> &translations) {
        m_sync->applyTranslations(translations);
    };
    m_translation = std::make_unique<WAChatTranslation>(id, std::move(translation));

    WAChatAttachments::Collaborators attachments;
    attachments.attachments = m_with.attachments;
    attachments.messages = listed;
    m_attachments = std::make_unique<WAChatAttachments>(id, std::move(attachments));

    // Sending keeps no list of its own. A local row is added, replaced, removed or confirmed
    // through the sync's hooks, a finished upload is noted with the attachments, and the window
    // state and translation keys are asked for at the time of the call, so a changed mode or
    // window counts from the next question on.
    WAChatSending::Collaborators sending;
    sending.store = m_with.store;
    sending.api = m_with.api;
    sending.attachments = m_with.attachments;
    sending.clock = m_with.clock;
    sending.refreshToken = m_with.refreshToken;
    sending.prepareAttachment = m_with.prepareAttachment;
    sending.conversation = current;
    sending.currentUserName = [this] { return m_ownership->currentUserName(); };
    sending.isWindowClosed = [this] { return m_replyWindow->isWindowClosed(); };
    sending.checkWindow = [this] { return m_replyWindow->checkWindow(); };
    sending.translationKeys = [this] { return m_translation->sendKeys(); };
    sending.appendLocal = [this](const ConversationMessage &echo) { m_sync->appendLocal(echo); };
    sending.replaceLocal = [this](const ConversationMessage &row) { m_sync->replaceLocal(row); };
    sending.removeLocal = [this](const QUuid &localId) { m_sync->removeLocal(localId); };
    sending.confirmSent = [this](const ConversationMessage &echo, const ConversationMessage &server) {
        m_sync->confirmSent(echo, server);
    };
    sending.attachmentUploaded = [this](const ChatAttachment &a) { m_attachments->noteUploaded(a); };
    sending.claimLocally = [this] { m_ownership->claimLocally(); };
    sending.pollNow = [this] { return m_sync->pollNow(); };
    sending.toast = [this](const QString &text) { setToast(text); };
    sending.reportFailure = failure;
    m_sending = std::make_unique<WAChatSending>(std::move(sending));

    // The parts' published state is the face's.
    connect(m_ownership.get(), &WAChatOwnership::conversationChanged, this, &WAChatViewModel::conversationChanged);
    // Signals are joined straight to the face's signals, and only after every part exists:
    // whatever a part emits inside its own constructor does not reach the view, which has to read
    // the first values through the getters.
    connect(m_ownership.get(), &WAChatOwnership::isTakingChanged, this, &WAChatViewModel::isTakingChanged);
    connect(m_sync.get(), &WAChatSync::messagesChanged, this, &WAChatViewModel::messagesChanged);
    connect(m_sync.get(), &WAChatSync::isLoadingInitialChanged, this, &WAChatViewModel::isLoadingInitialChanged);
    connect(m_sync.get(), &WAChatSync::loadErrorChanged, this, &WAChatViewModel::loadErrorChanged);
    connect(m_sync.get(), &WAChatSync::firstUnreadIdChanged, this, &WAChatViewModel::firstUnreadIdChanged);
    connect(m_sync.get(), &WAChatSync::unreadAtOpenChanged, this, &WAChatViewModel::unreadAtOpenChanged);
    connect(m_sync.get(), &WAChatSync::pollFinished, this, &WAChatViewModel::pollFinished);
    connect(m_sync.get(), &WAChatSync::initialLoadFinished, this, &WAChatViewModel::initialLoadFinished);
    connect(m_replyWindow.get(), &WAChatReplyWindow::windowChanged, this, &WAChatViewModel::windowChanged);
    connect(m_replyWindow.get(), &WAChatReplyWindow::windowExpiredChanged, this,
            &WAChatViewModel::windowExpiredChanged);
    connect(m_replyWindow.get(), &WAChatReplyWindow::templatesChanged, this, &WAChatViewModel::templatesChanged);
    connect(m_replyWindow.get(), &WAChatReplyWindow::templatesLoadingChanged, this,
            &WAChatViewModel::templatesLoadingChanged);
    connect(m_translation.get(), &WAChatTranslation::translationModeChanged, this,
            &WAChatViewModel::translationModeChanged);
    connect(m_translation.get(), &WAChatTranslation::operatorLanguageChanged, this,
            &WAChatViewModel::operatorLanguageChanged);
    connect(m_translation.get(), &WAChatTranslation::isTranslatingChanged, this,
            &WAChatViewModel::isTranslatingChanged);
    connect(m_attachments.get(), &WAChatAttachments::attachmentsByMessageChanged, this,
            &WAChatViewModel::attachmentsByMessageChanged);
    connect(m_sending.get(), &WAChatSending::deliveryFinished, this, &WAChatViewModel::deliveryFinished);
}

// ---- the toast and failures ------------------------------------------------------------

void WAChatViewModel::setToast(std::optional<QString> value)
{
    // The same text again is a new toast: the view shows it again.
    m_toast = std::move(value);
    Q_EMIT toastChanged();
}

// setToast emits even when nothing differs, so the check here keeps a second clear from announcing
// a change that did not happen.
void WAChatViewModel::clearToast()
{
    if (!m_toast)
        return;
    setToast(std::nullopt);
}

// The toast and the log line are independent. Without a toast text the one on show stays as it is,
// and without a log the toast still appears.
void WAChatViewModel::reportFailure(const std::optional<QString> &toast, const QString &logLine)
{
    if (toast)
        setToast(*toast);
    // For conversation 42 the line reads "Conversación 42: " and then the given text. The id is
    // read through the ownership part, so with a log set this may run only once that part is
    // built.
    if (m_with.log) {
        m_with.log->log(QStringLiteral("Conversación ") + QString::number(conversation().id) + QStringLiteral(": ")
                            + logLine,
                        LogEntry::LogLevel::error, QStringLiteral("CHAT"));
    }
}

// ---- handed on to the parts -------------------------------------------------------------

void WAChatViewModel::clearUnreadDivider()
{
    m_sync->clearUnreadDivider();
}

void WAChatViewModel::activate()
{
    m_sync->activate();
}

void WAChatViewModel::deactivate()
{
    m_sync->deactivate();
}

// The part's task is handed back as it is, here and in the other forwarding methods: the face adds
// no coroutine of its own, and the caller awaits the part's work directly.
QCoro::Task<> WAChatViewModel::pollNow()
{
    return m_sync->pollNow();
}

QCoro::Task<> WAChatViewModel::loadInitial()
{
    return m_sync->loadInitial();
}

void WAChatViewModel::mergeFetched(const QList<ConversationMessage> &fetched)
{
    m_sync->mergeFetched(fetched);
}

QCoro::Task<> WAChatViewModel::refreshDeliveryStatuses()
{
    return m_sync->refreshDeliveryStatuses();
}

void WAChatViewModel::updateFirstUnread()
{
    m_sync->updateFirstUnread();
}

// The same call the sync makes through its refreshConversation hook, so a reread asked for by the
// screen and one asked for by the sync take one path.
void WAChatViewModel::refreshConversationFromStore()
{
    m_ownership->refreshFromStore();
}

// The sections are worked out anew at every call from the messages, the attachments, the present
// time and the owner; nothing is kept. A view has to ask again when one of these changes, and the
// call needs a clock to be set.
QList<WADaySection> WAChatViewModel::daySections() const
{
    // The owner is looked up once for the whole list.
    return wa::daySections(m_sync->messages(), m_attachments->attachmentsByMessage(), clock().now(),
                           m_ownership->currentUserName(), m_ownership->isMine());
}

// Uses the same user name and ownership as daySections, so one row asked about alone is judged by
// the same inputs as the whole list.
bool WAChatViewModel::showsSender(const ConversationMessage &message) const
{
    return wa::showsSender(message, m_ownership->currentUserName(), m_ownership->isMine());
}

QCoro::Task<> WAChatViewModel::refreshAttachments()
{
    return m_attachments->refreshAttachments();
}

bool WAChatViewModel::needsAttachmentRefresh() const
{
    return m_attachments->needsAttachmentRefresh();
}

QList<ConversationMessage> WAChatViewModel::messagesMissingAttachments() const
{
    return m_attachments->messagesMissingAttachments();
}

QCoro::Task<> WAChatViewModel::take()
{
    return m_ownership->take();
}

QCoro::Task<> WAChatViewModel::transferToAI()
{
    return m_ownership->transferToAI();
}

// The name is taken by value and moved on, so the running task does not depend on a string of the
// caller's.
QCoro::Task<> WAChatViewModel::transfer(qint64 toUserId, QString name)
{
    return m_ownership->transfer(toUserId, std::move(name));
}

QCoro::Task<> WAChatViewModel::closeConversation()
{
    return m_ownership->closeConversation();
}

QString WAChatViewModel::headerSubtitle() const
{
    return m_ownership->headerSubtitle();
}

bool WAChatViewModel::isOpenTextChat() const
{
    return m_ownership->isOpenTextChat();
}

bool WAChatViewModel::isUnassigned() const
{
    return m_ownership->isUnassigned();
}

bool WAChatViewModel::isMine() const
{
    return m_ownership->isMine();
}

std::optional<QString> WAChatViewModel::currentUserName() const
{
    return m_ownership->currentUserName();
}

bool WAChatViewModel::isWindowClosed() const
{
    return m_replyWindow->isWindowClosed();
}

QCoro::Task<WAWindowCheck> WAChatViewModel::checkWindow()
{
    return m_replyWindow->checkWindow();
}

void WAChatViewModel::updateWindowExpiry()
{
    m_replyWindow->updateWindowExpiry();
}

QCoro::Task<> WAChatViewModel::loadTemplates()
{
    return m_replyWindow->loadTemplates();
}

// The templates are loaded and kept by the reply window part, but sending one is a delivery like
// any other and so belongs to the sending part.
void WAChatViewModel::sendTemplate(const WATemplate &templ, const QMap<QString, QString> &values)
{
    m_sending->sendTemplate(templ, values);
}

bool WAChatViewModel::needsTranslation() const
{
    return m_translation->needsTranslation();
}

void WAChatViewModel::setTranslationMode(WATranslationMode mode)
{
    m_translation->setTranslationMode(mode);
}

void WAChatViewModel::setOperatorLanguage(const QString &code)
{
    m_translation->setOperatorLanguage(code);
}

QCoro::Task<> WAChatViewModel::translateConversation(bool force)
{
    return m_translation->translateConversation(force);
}

// Nothing is returned from this or the other send actions: the outcome shows in the message list,
// and deliveryFinished tells when it was written.
void WAChatViewModel::sendText(const QString &text)
{
    m_sending->sendText(text);
}

void WAChatViewModel::sendImage(const QByteArray &data)
{
    m_sending->sendImage(data);
}

void WAChatViewModel::sendFiles(const QList<QUrl> &urls)
{
    m_sending->sendFiles(urls);
}

void WAChatViewModel::sendVoiceNote(const QByteArray &data)
{
    m_sending->sendVoiceNote(data);
}

void WAChatViewModel::sendMedia(const QByteArray &data, const QString &fileName, const QString &mimeType,
                                const std::optional<QString> &caption)
{
    m_sending->sendMedia(data, fileName, mimeType, caption);
}

void WAChatViewModel::retry(const ConversationMessage &row)
{
    m_sending->retry(row);
}

void WAChatViewModel::discard(const ConversationMessage &row)
{
    m_sending->discard(row);
}

// Row and template data come by value and are moved into the task: it can outlive the caller's own
// variables while it waits. The two uploads below do the same.
QCoro::Task<> WAChatViewModel::deliver(ConversationMessage echo, std::optional<QString> contentSid,
                                       std::optional<QMap<QString, QString>> contentVariables)
{
    return m_sending->deliver(std::move(echo), std::move(contentSid), std::move(contentVariables));
}

QCoro::Task<> WAChatViewModel::uploadMedia(ConversationMessage echo)
{
    return m_sending->uploadMedia(std::move(echo));
}

QCoro::Task<> WAChatViewModel::uploadViaAttachments(ConversationMessage echo, QByteArray data)
{
    return m_sending->uploadViaAttachments(std::move(echo), std::move(data));
}

// Enters through the sending part, not straight into the list: sending holds its own hook to the
// sync's confirmSent, and calling the sync here would bypass it.
void WAChatViewModel::confirmSent(const ConversationMessage &echo, const ConversationMessage &server)
{
    m_sending->confirmSent(echo, server);
}

// Goes straight to the list's writer, the same function the sending part reaches through its
// replaceLocal hook.
void WAChatViewModel::replaceLocal(const ConversationMessage &row)
{
    m_sync->replaceLocal(row);
}
