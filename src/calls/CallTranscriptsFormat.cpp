#include "calls/CallTranscriptsFormat.h"

#include "model/PhoneNumber.h"

#include <QLocale>

namespace transcripts {

namespace {

const QLocale &spanish()
{
    static const QLocale locale(QLocale::Spanish, QLocale::Spain);
    return locale;
}

} // namespace

QString listTimestamp(const QDateTime &at, const QDateTime &now)
{
    const QDateTime local = at.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const qint64 days = local.date().daysTo(today);
    if (days == 0)
        return spanish().toString(local, QStringLiteral("HH:mm"));
    if (days == 1)
        return QStringLiteral("Ayer");
    if (days > 1 && days < 7) {
        QString weekday = spanish().toString(local.date(), QStringLiteral("dddd"));
        if (!weekday.isEmpty())
            weekday[0] = weekday[0].toUpper();
        return weekday;
    }
    return spanish().toString(local, QStringLiteral("dd/MM/yy"));
}

QString chatTime(const QDateTime &at)
{
    return spanish().toString(at.toLocalTime(), QStringLiteral("HH:mm"));
}

QString infoDate(const QDateTime &at)
{
    return spanish().toString(at.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

std::optional<QString> contactName(const Conversation &conversation, const QHash<QString, QString> &resolvedNames)
{
    if (!conversation.contactPhone || conversation.contactPhone->isEmpty())
        return std::nullopt;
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
