/*
 * Turns a conversation or message into the Spanish text shown for it. Names are found in steps:
 * speakerLabel falls back to callerName for the caller's side, which tries contactName and then
 * the conversation's title. Everything works on its arguments alone, so the caller passes a fresh
 * name table each time.
 */
#include "calls/CallTranscriptsFormat.h"

#include "model/PhoneNumber.h"
#include "ui/DisplayDates.h"

#include <QLocale>

namespace transcripts {

QString chatTime(const QDateTime &at)
{
    return ui::spanishLocale().toString(at.toLocalTime(), QStringLiteral("HH:mm"));
}

QString infoDate(const QDateTime &at)
{
    return ui::spanishLocale().toString(at.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

std::optional<QString> contactName(const Conversation &conversation, const QHash<QString, QString> &resolvedNames)
{
    if (!conversation.contactPhone || conversation.contactPhone->isEmpty())
        return std::nullopt;
    // resolvedNames must be keyed by PhoneNumber::contactKey too, or no lookup matches. A phone
    // that yields an empty key counts as having no contact.
    const QString key = PhoneNumber::contactKey(*conversation.contactPhone);
    const auto it = resolvedNames.constFind(key);
    if (key.isEmpty() || it == resolvedNames.cend())
        return std::nullopt;
    return *it;
}

QString callerName(const Conversation &conversation, const QHash<QString, QString> &resolvedNames)
{
    return contactName(conversation, resolvedNames).value_or(conversation.displayTitle());
}

QString speakerLabel(const ConversationMessage &message, const Conversation &conversation,
                     const QHash<QString, QString> &resolvedNames)
{
    // Our side never falls through to the contact lookup.
    if (message.isOutgoing()) {
        if (message.senderType == QStringLiteral("ai") || message.senderType == QStringLiteral("bot"))
            return QStringLiteral("Asistente IA");
        return message.senderName.value_or(QStringLiteral("Agente"));
    }
    if (message.senderName)
        return *message.senderName;
    return callerName(conversation, resolvedNames);
}

} // namespace transcripts
