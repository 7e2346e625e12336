#pragma once

#include "chat/WAInboxRecords.h"
#include "chat/views/WAChatScreenServices.h"
#include "model/Conversation.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>

class WAChatViewModel;
struct WATransferTarget;

// What a user can do to one conversation, each written once: the inbox's
// row menu, the chat's header, banners and side panel, the keys and the
// sheets all call these, so a chat behaves the same from wherever it is
// reached. A result text is feedback the calling screen shows in its toast.
//
// The actions that change who has a chat take the chat's open view model
// when there is one, so the pane on screen follows at once.
class WAConversationActions {
public:
    explicit WAConversationActions(const WAChatScreenServices &services);

    // The refusal of a call to a number without digits.
    static QString noNumberText();
    // "Solo puedes fijar N chats".
    static QString pinLimitText();
    static QString numberCopiedText();

    // The name a call or a title gives the customer: the address book's, else
    // the conversation's title.
    QString displayName(const Conversation &conversation) const;
    // A number is offered (to call or copy): present, not empty, not web chat.
    static bool offersNumber(const Conversation &conversation);
    // Calling is offered: a number, and a phone to place it.
    bool offersCall(const Conversation &conversation) const;

    bool isPinned(qint64 conversationId) const;
    bool isMuted(qint64 conversationId) const;
    bool isUnread(const Conversation &conversation) const;

    std::optional<QString> togglePin(const Conversation &conversation) const;
    // The badge, the counters and the rows follow (the store's rule).
    void toggleMute(const Conversation &conversation) const;
    void toggleUnread(const Conversation &conversation) const;
    std::optional<QString> call(const Conversation &conversation) const;
    std::optional<QString> copyNumber(const Conversation &conversation) const;

    // A colleague, or the assistant when the target names nobody.
    void transfer(const Conversation &conversation, const WATransferTarget &target,
                  WAChatViewModel *openChat = nullptr) const;
    void handToAssistant(const Conversation &conversation, WAChatViewModel *openChat = nullptr) const;
    void take(WAChatViewModel &chat) const;
    // The first step of the two-step close, from a menu.
    void armClose(qint64 conversationId) const;
    // A click on the close: arms, or closes an armed conversation.
    void close(const Conversation &conversation, WAChatViewModel *openChat = nullptr) const;
    void cancelClose() const;
    QCoro::Task<std::expected<qint64, WAError>> start(QString phone, std::optional<QString> contactName,
                                                      QString body) const;

private:
    WAChatScreenServices m_services;
};
