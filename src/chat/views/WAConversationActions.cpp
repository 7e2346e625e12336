/*
 * Turns what a user does to a conversation into calls on the screen's services. Pins and the mute
 * and unread checks read the preferences, while mutes, unread marks and closes go through the
 * inbox store. Changes of hands and closes take one of two paths: the open view model when it
 * holds the same conversation, else the store in a coroutine nobody awaits. Actions that can give
 * feedback return an optional text, where an empty optional means there is nothing to tell.
 */
#include "chat/views/WAConversationActions.h"

#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/views/inbox/WAInboxFilter.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "model/PhoneNumber.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace {

// Starts a task nobody awaits: it reports through the store or its chat.
void detach(QCoro::Task<> task)
{
    // QCoro tasks start at once, so the work is already under way here, and dropping the handle
    // does not cancel it.
    Q_UNUSED(task);
}

} // namespace

// Keeps its own copy of the services struct, so a later change to the caller's struct is not seen
// here.
WAConversationActions::WAConversationActions(const WAChatScreenServices &services)
    : m_services(services)
{
}

QString WAConversationActions::noNumberText()
{
    return QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar");
}

QString WAConversationActions::pinLimitText()
{
    // The number comes from the same constant as the limit, so the text follows it: a limit of 3
    // reads "Solo puedes fijar 3 chats".
    return QStringLiteral("Solo puedes fijar ") + QString::number(WAChatPrefs::maxPinned) + QStringLiteral(" chats");
}

QString WAConversationActions::numberCopiedText()
{
    return QStringLiteral("Número copiado");
}

QString WAConversationActions::displayName(const Conversation &conversation) const
{
    return wa::displayName(conversation, m_services.contactName);
}

bool WAConversationActions::offersNumber(const Conversation &conversation)
{
    // Looks only for an empty text, not for digits: "--" is offered here, and call() is what turns
    // it down.
    return conversation.contactPhone && !conversation.contactPhone->isEmpty()
        && conversation.channel != ConversationChannel::webchat;
}

bool WAConversationActions::offersCall(const Conversation &conversation) const
{
    return offersNumber(conversation) && m_services.placeCall;
}

bool WAConversationActions::isPinned(qint64 conversationId) const
{
    // Without preferences nothing counts as pinned; muted and unread answer the same way.
    return m_services.prefs && m_services.prefs->isPinned(conversationId);
}

bool WAConversationActions::isMuted(qint64 conversationId) const
{
    return m_services.prefs && m_services.prefs->muted().contains(conversationId);
}

bool WAConversationActions::isUnread(const Conversation &conversation) const
{
    return m_services.prefs && wa::isUnread(conversation, m_services.prefs->markedUnread());
}

std::optional<QString> WAConversationActions::togglePin(const Conversation &conversation) const
{
    // A false from the preferences is reported as the limit being reached.
    if (!m_services.prefs->togglePin(conversation.id))
        return pinLimitText();
    return std::nullopt;
}

void WAConversationActions::toggleMute(const Conversation &conversation) const
{
    m_services.store->toggleMute(conversation.id);
}

void WAConversationActions::toggleUnread(const Conversation &conversation) const
{
    m_services.store->toggleUnread(conversation);
}

std::optional<QString> WAConversationActions::call(const Conversation &conversation) const
{
    // With no way to place a call there is no text either: offersCall is false then.
    if (!m_services.placeCall)
        return std::nullopt;
    // A number of spaces or dashes only would reach the phone as nothing to dial.
    if (!conversation.contactPhone || PhoneNumber(*conversation.contactPhone).isEmpty())
        return noNumberText();
    // The number goes out as stored; PhoneNumber serves only to test it.
    m_services.placeCall(*conversation.contactPhone, displayName(conversation));
    return std::nullopt;
}

std::optional<QString> WAConversationActions::copyNumber(const Conversation &conversation) const
{
    if (!offersNumber(conversation))
        return std::nullopt;
    // offersNumber has established that contactPhone holds a value, which the dereference needs.
    QGuiApplication::clipboard()->setText(*conversation.contactPhone);
    return numberCopiedText();
}

void WAConversationActions::transfer(const Conversation &conversation, const WATransferTarget &target,
                                     WAChatViewModel *openChat) const
{
    // Must come first, since the paths below read target.agent.
    if (!target.agent) {
        handToAssistant(conversation, openChat);
        return;
    }
    // The open chat may be another one: with chat 7 open, a transfer from the row of chat 9 has to
    // go through the store.
    if (openChat && openChat->conversation().id == conversation.id) {
        detach(openChat->transfer(target.agent->id, target.agent->name));
        return;
    }
    // Everything is passed as a parameter, not captured: parameters are kept in the coroutine's
    // frame, while captures would die with this temporary lambda at the first suspension. The
    // QPointer reads null once the store is gone.
    detach([](QPointer<WAInboxStore> store, Conversation c, qint64 id, QString name) -> QCoro::Task<> {
        if (store)
            co_await store->transfer(c, id, name);
    }(m_services.store, conversation, target.agent->id, target.agent->name));
}

void WAConversationActions::handToAssistant(const Conversation &conversation, WAChatViewModel *openChat) const
{
    if (openChat && openChat->conversation().id == conversation.id) {
        detach(openChat->transferToAI());
        return;
    }
    detach([](QPointer<WAInboxStore> store, Conversation c) -> QCoro::Task<> {
        if (store)
            co_await store->transferToAI(c);
    }(m_services.store, conversation));
}

void WAConversationActions::take(WAChatViewModel &chat) const
{
    detach(chat.take());
}

void WAConversationActions::armClose(qint64 conversationId) const
{
    m_services.store->armClose(conversationId);
}

void WAConversationActions::close(const Conversation &conversation, WAChatViewModel *openChat) const
{
    // Same choice of path as a transfer, by conversation id.
    if (openChat && openChat->conversation().id == conversation.id) {
        detach(openChat->closeConversation());
        return;
    }
    detach([](QPointer<WAInboxStore> store, Conversation c) -> QCoro::Task<> {
        if (store)
            co_await store->close(c);
    }(m_services.store, conversation));
}

void WAConversationActions::cancelClose() const
{
    m_services.store->screen().disarmClose();
}

QCoro::Task<std::expected<qint64, WAError>> WAConversationActions::start(QString phone,
                                                                        std::optional<QString> contactName,
                                                                        QString body) const
{
    // Handed back instead of detached, so the caller can await the new id or the error.
    return m_services.store->startChat(std::move(phone), std::move(contactName), std::move(body));
}
