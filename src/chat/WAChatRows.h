#pragma once

#include "chat/ChatAttachment.h"
#include "chat/WAInboxRecords.h"
#include "model/ConversationMessage.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The open chat's rows: calendar days, runs of one sender, and where a
// sender's name shows. Pure functions of the messages and of what the chat
// knows about its owner.
namespace wa {

// Rows of one side and sender closer than this form one run.
inline constexpr qint64 groupSeconds = 300;

// Whether `current` joins the run of `previous` (never across a system row).
bool continuesGroup(const ConversationMessage &previous, const ConversationMessage &current);

// Whether a row shows its sender: the assistant always; a local row, a row
// without a name or with the operator's own (`ownName`, any case) never;
// another name only when the chat is not the operator's (`chatIsMine`).
bool showsSender(const ConversationMessage &message, const std::optional<QString> &ownName, bool chatIsMine);

// The messages (oldest first) cut into the system zone's calendar days seen
// at `now`, each row with its run, its sender and its server message's
// attachments.
QList<WADaySection> daySections(const QList<ConversationMessage> &messages,
                                const QHash<qint64, QList<ChatAttachment>> &attachments, const QDateTime &now,
                                const std::optional<QString> &ownName, bool chatIsMine);

} // namespace wa
