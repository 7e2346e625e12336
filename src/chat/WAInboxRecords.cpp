/*
 * Turns backend replies and failures into checked values and Spanish text for the user, and
 * derives what an open chat needs: row and day ids, and a message list without repeats. The only
 * state kept between calls is that of the two-click close, an id and the time it was armed. Its
 * current time comes from the caller, so press and isArmed should be given times from the same
 * clock.
 */
#include "chat/WAInboxRecords.h"

#include "session/ProvisioningManager.h"
#include "ui/TwoStepConfirm.h"

#include <QJsonObject>
#include <QSet>

#include <cmath>

QString WAError::userText() const
{
    return kind == Kind::network ? QStringLiteral("Sin conexión: ") + text : text;
}

Decoded<StartResponse> StartResponse::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("expected an object")});
    const QJsonObject o = value.toObject();
    const QJsonValue success = o.value(QLatin1StringView("success"));
    if (!success.isBool())
        return std::unexpected(DecodingError{QStringLiteral("success"), QStringLiteral("expected a boolean")});
    StartResponse reply;
    reply.success = success.toBool();
    const QJsonValue id = o.value(QLatin1StringView("conversation_id"));
    if (!id.isUndefined() && !id.isNull()) {
        // The double serves only for the checks: a string or other type becomes NAN and fails as
        // not finite, 12.5 fails the truncation test, and 9.2e18 stays below the qint64 limit of
        // about 9.22e18. The value kept comes from toInteger, which spares large integer ids the
        // rounding of a double.
        const double d = id.isDouble() ? id.toDouble() : NAN;
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18)
            return std::unexpected(
                DecodingError{QStringLiteral("conversation_id"), QStringLiteral("expected an integer")});
        reply.conversationId = id.toInteger();
    }
    return reply;
}

QDateTime WACloseConfirm::distantPast()
{
    return TwoStepConfirm::distantPast();
}

// Clicks on one id at 0, 300 and 2000 ms give armed, ignored and confirmed. An ignored click
// leaves armedAt alone, so the window still runs from the first click. A click at 6000 ms or
// later, or on another id, arms afresh.
WACloseConfirm::PressOutcome WACloseConfirm::press(qint64 id, const QDateTime &now)
{
    const qint64 elapsed = armedAt.msecsTo(now);
    if (armedId == id && elapsed < windowMs) {
        // A clock set back (negative elapsed time) reads as a double click too.
        if (elapsed < ignoredMs)
            return PressOutcome::ignored;
        armedId.reset();
        return PressOutcome::confirmed;
    }
    armedId = id;
    armedAt = now;
    return PressOutcome::armed;
}

bool WACloseConfirm::isArmed(qint64 id, const QDateTime &now) const
{
    return armedId == id && armedAt.msecsTo(now) < windowMs;
}

QString WAMessageItem::id() const
{
    if (message.localId)
        return message.localId->toString(QUuid::WithoutBraces).toUpper();
    // A UUID holds only hexadecimal digits and hyphens, so the "m" keeps a server id from ever
    // equalling a local one.
    return QLatin1Char('m') + QString::number(message.id);
}

QString WADaySection::idFor(const QDateTime &date)
{
    const QDateTime start = date.toLocalTime().date().startOfDay();
    // Integer division truncates toward zero, as the seconds are defined.
    return QString::number(start.toMSecsSinceEpoch() / 1000);
}

bool isBlankText(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QString sendFailureMessage(const std::optional<WAErrorResponse> &body, int status)
{
    const QString byStatus = QStringLiteral("No se pudo enviar (error %1)").arg(status);
    if (!body)
        return byStatus;
    if (body->errorCode == QStringLiteral("whatsapp_window_closed_no_template"))
        return QStringLiteral("Han pasado más de 24 h desde el último mensaje del cliente: solo se puede enviar una "
                              "plantilla.");
    if (body->errorCode == QStringLiteral("conversation_taken_by_other"))
        return QStringLiteral("Este chat lo atiende otro compañero.");
    // A reply whose error says nothing would leave the failed message without
    // any explanation: the status says at least what happened.
    if (!isBlankText(body->error))
        return *body->error;
    return byStatus;
}

std::optional<QString> currentUserName(const ProvisioningManager &provisioning)
{
    const auto &user = provisioning.currentUser();
    return user ? std::optional<QString>(user->name) : std::nullopt;
}

QList<ConversationMessage> uniquedById(const QList<ConversationMessage> &messages)
{
    QSet<qint64> seen;
    seen.reserve(messages.size());
    QList<ConversationMessage> out;
    out.reserve(messages.size());
    for (const ConversationMessage &m : messages) {
        // Only the id is compared: when two copies differ in content, the one earlier in the list
        // stays.
        if (seen.contains(m.id))
            continue;
        seen.insert(m.id);
        out.append(m);
    }
    return out;
}
