#pragma once

#include "model/Conversation.h"
#include "model/ConversationMessage.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// How the transcripts browser writes dates and names (Spanish, es_ES).
namespace transcripts {

// A list row's date is ui::listTimestamp, the one every list shows.

// "HH:mm" under each message.
QString chatTime(const QDateTime &at);
// "2 mar 2026, 10:05" in the info bar.
QString infoDate(const QDateTime &at);

// The contact's name for the conversation's phone (its last nine digits).
std::optional<QString> contactName(const Conversation &conversation, const QHash<QString, QString> &resolvedNames);
// The contact's name, else the conversation's own title.
QString callerName(const Conversation &conversation, const QHash<QString, QString> &resolvedNames);
// Who said a message: "Asistente IA", the agent's name or "Agente" for our
// side; the sender's name, the contact or the conversation's title for the
// caller's.
QString speakerLabel(const ConversationMessage &message, const Conversation &conversation,
                     const QHash<QString, QString> &resolvedNames);

} // namespace transcripts
