#pragma once

// The reply types the chat inbox, the open chat, the call transcripts and
// the operator copilot ask APIClient::request<T>() for. Each is decoded from
// the whole reply body after number normalisation; the optional forms read a
// body of JSON null as "no envelope" instead of an error.

#include "api/APIResponse.h"
#include "model/ChatOperator.h"
#include "model/Contact.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/CopilotSuggestion.h"
#include "model/WAConversationList.h"

#include <QList>

#include <optional>

namespace replies {

using Copilot = APIResponse<CopilotSuggestion>;              // operatorCopilot
using ConversationList = WAConversationList;                  // conversationsCompact, conversationsClosed
using ChatAgents = APIResponse<QList<ChatOperator>>;          // conversationAgents
using OptionalContacts = std::optional<APIResponse<QList<Contact>>>; // contacts, after a list refresh
using OptionalMessages = std::optional<APIResponse<QList<ConversationMessage>>>; // re-reads, transcripts
using Messages = APIResponse<QList<ConversationMessage>>;     // the open chat and its poll
using Conversations = APIResponse<QList<Conversation>>;       // voice conversations for transcripts

} // namespace replies
