// Translation of the open chat: the mode and language per conversation, and
// the runs that read the backend's translations back into the messages.
#include "chat/WAChatTranslation.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAChatSync.h"
#include "chat/WAInboxStore.h"
#include "chat/data/TranslateConversationResponse.h"
#include "chat/data/WAChatDisplay.h"
#include "platform/Required.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

// Takes the mode and language last kept for this conversation. They are assigned directly, so no
// signal is sent, and a mode that is already on starts no run here.
WAChatTranslation::WAChatTranslation(qint64 conversationId, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_conversationId(conversationId)
{
    m_translationMode = store().screen().translationMode(m_conversationId);
    m_operatorLanguage = store().screen().operatorLanguage(m_conversationId);
}

WAChatTranslation::~WAChatTranslation() = default;

WAInboxStore &WAChatTranslation::store() const
{
    return required(m_with.store, "WAChatViewModel: the inbox store");
}

APIClient &WAChatTranslation::api() const
{
    return required(m_with.api, "WAChatViewModel: the API client");
}

const Conversation &WAChatTranslation::conversation() const
{
    if (!m_with.conversation)
        qFatal("WAChatTranslation: the conversation was not given");
    return m_with.conversation();
}

const QList<ConversationMessage> &WAChatTranslation::messages() const
{
    if (!m_with.messages)
        qFatal("WAChatTranslation: the messages were not given");
    return m_with.messages();
}

void WAChatTranslation::setIsTranslating(bool value)
{
    if (m_isTranslating == value)
        return;
    m_isTranslating = value;
    Q_EMIT isTranslatingChanged();
}

// Closed and voice conversations never need it. For others the customer's detected language is
// weighed against the operator's, so the answer can change whenever either does.
bool WAChatTranslation::needsTranslation() const
{
    const Conversation &c = conversation();
    if (c.status == ConversationStatus::closed || c.channel == ConversationChannel::voice)
        return false;
    return wa::foreignLanguageCode(c.detectedLanguage, m_operatorLanguage).has_value();
}

// Asking for readWrite where no translation is needed gives read instead. Only the step from off
// to another mode starts a run; going from read to readWrite does not.
void WAChatTranslation::setTranslationMode(WATranslationMode mode)
{
    if (mode == WATranslationMode::readWrite && !needsTranslation())
        mode = WATranslationMode::read;
    const bool wasOn = m_translationMode != WATranslationMode::off;
    if (m_translationMode != mode) {
        m_translationMode = mode;
        Q_EMIT translationModeChanged();
    }
    store().screen().setTranslationMode(m_conversationId, mode);
    if (mode != WATranslationMode::off && !wasOn) {
        [](QPointer<WAChatTranslation> self) -> QCoro::Task<> {
            if (self)
                co_await self->translateConversation(false);
        }(this);
    }
}

void WAChatTranslation::setOperatorLanguage(const QString &code)
{
    if (m_operatorLanguage != code) {
        m_operatorLanguage = code;
        Q_EMIT operatorLanguageChanged();
    }
    store().screen().setOperatorLanguage(m_conversationId, code);
    // The new language must already be set, because needsTranslation() reads it. Falling back to
    // read starts no run of its own, as the mode was already on, so only the forced one below
    // runs.
    if (m_translationMode == WATranslationMode::readWrite && !needsTranslation())
        setTranslationMode(WATranslationMode::read);
    if (m_translationMode != WATranslationMode::off) {
        [](QPointer<WAChatTranslation> self) -> QCoro::Task<> {
            if (self)
                co_await self->translateConversation(true);
        }(this);
    }
}

// Asks the backend to translate, then reads the messages again page by page and hands their
// translations over in one go. Whatever the request answers, even an error, the pages are still
// read.
QCoro::Task<> WAChatTranslation::translateConversation(bool force)
{
    QPointer<WAChatTranslation> self(this);
    setIsTranslating(true);
    QJsonObject body{{QStringLiteral("conversation_id"), m_conversationId},
                     {QStringLiteral("target_language"), m_operatorLanguage}};
    if (force)
        body.insert(QStringLiteral("force"), true);
    auto asked = api().request<APIResponse<TranslateConversationResponse>>(
        APIEndpoint::translateConversation(m_conversationId), body);
    // The answer says only how many were translated: the pages below tell which.
    const auto ignored = co_await asked;
    Q_UNUSED(ignored);
    if (!self)
        co_return;

    QSet<qint64> ids;
    qint64 lowest = 0;
    qint64 highest = 0;
    // Read after the wait, so messages that arrived in the meantime are covered as well.
    for (const ConversationMessage &m : messages()) {
        if (m.isLocal())
            continue;
        // The first server row sets both bounds; comparing it with the initial 0 would leave
        // lowest at 0 and start the paging at the beginning of the chat.
        lowest = ids.isEmpty() ? m.id : std::min(lowest, m.id);
        highest = ids.isEmpty() ? m.id : std::max(highest, m.id);
        ids.insert(m.id);
    }
    if (ids.isEmpty()) {
        setIsTranslating(false);
        co_return;
    }
    QHash<qint64, std::optional<QString>> translations;
    // The cursor is exclusive, so one less brings the lowest message too.
    qint64 cursor = lowest - 1;
    for (int pages = 0;;) {
        auto pending = WAChatSync::fetchMessages(api(), m_conversationId, cursor);
        APIResult<QList<ConversationMessage>> page = co_await pending;
        if (!self)
            co_return;
        // A failed page ends the reading, but translations from earlier pages are still applied.
        if (!page)
            break;
        for (const ConversationMessage &m : std::as_const(*page))
            translations.insert(m.id, m.bodyTranslated);
        if (page->size() < WAChatSync::pageSize)
            break;
        const qint64 last = page->last().id;
        // Stops when the cursor does not move, the newest known message is reached, or 50 pages
        // were read. For messages 101 to 450 the first request is after 100; a full page ending at
        // 300 leads to a second, and one ending at 500 is the last.
        if (last == cursor || last >= highest || ++pages >= WAChatSync::maxPages)
            break;
        cursor = last;
    }
    if (m_with.applyTranslations)
        m_with.applyTranslations(translations);
    setIsTranslating(false);
}

// The extra keys for a message being sent. The result stays empty unless the mode is readWrite,
// the conversation is not closed and there is a foreign customer language, so the three keys go
// together or not at all.
QJsonObject WAChatTranslation::sendKeys() const
{
    QJsonObject keys;
    const Conversation &c = conversation();
    if (m_translationMode != WATranslationMode::readWrite || c.status == ConversationStatus::closed)
        return keys;
    if (const auto customer = wa::foreignLanguageCode(c.detectedLanguage, m_operatorLanguage)) {
        keys.insert(QStringLiteral("translation_mode"), QStringLiteral("bidirectional"));
        keys.insert(QStringLiteral("operator_language"), m_operatorLanguage);
        keys.insert(QStringLiteral("customer_language"), *customer);
    }
    return keys;
}
