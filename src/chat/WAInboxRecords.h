#pragma once

#include "chat/ChatAttachment.h"
#include "chat/data/WAErrorResponse.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/ConversationTypes.h"
#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class ProvisioningManager;

// Why an inbox request failed, as the sheets show it.
struct WAError {
    enum class Kind { server, network };

    Kind kind = Kind::server;
    // The backend's refusal, or the transport's own description.
    QString text;
    // The reply's "error_code"; never set for a network failure.
    std::optional<QString> code;

    static WAError server(QString text, std::optional<QString> code = std::nullopt)
    {
        return {Kind::server, std::move(text), std::move(code)};
    }
    static WAError network(QString text) { return {Kind::network, std::move(text), std::nullopt}; }

    // What the user reads: the refusal alone, or "Sin conexión: " and the cause.
    QString userText() const;

    bool operator==(const WAError &) const = default;
};

// The reply of "start_whatsapp".
struct StartResponse {
    bool success = false;
    std::optional<qint64> conversationId;

    // "success" must be a JSON boolean; "conversation_id" absent, null or an
    // integer. Anything else fails the whole reply.
    [[nodiscard]] static Decoded<StartResponse> fromJson(const QJsonValue &value);

    bool operator==(const StartResponse &) const = default;
};

// The in-app banner of a newly arrived message. Every banner is new: two for
// the same message differ by their id.
struct WABanner {
    QUuid id = QUuid::createUuid();
    qint64 conversationId = 0;
    QString title;
    QString preview;
    // A symbol name that goes with a media preview.
    std::optional<QString> icon;
    ConversationChannel channel = ConversationChannel::whatsapp;

    bool operator==(const WABanner &) const = default;
};

// The two-click close of a conversation: the first click arms it, a second
// one on the same conversation confirms within the window.
struct WACloseConfirm {
    enum class PressOutcome { armed, ignored, confirmed };

    static constexpr qint64 windowMs = 6000;
    // A second click this soon is the same double click, not a confirmation.
    static constexpr qint64 ignoredMs = 500;

    std::optional<qint64> armedId;
    QDateTime armedAt = distantPast();

    PressOutcome press(qint64 id, const QDateTime &now);
    // Armed for this conversation and not yet expired at `now`.
    bool isArmed(qint64 id, const QDateTime &now) const;

    static QDateTime distantPast();
    bool operator==(const WACloseConfirm &) const = default;
};

// One row of an open chat.
struct WAMessageItem {
    ConversationMessage message;
    bool startsGroup = false;
    bool showSender = false;
    QList<ChatAttachment> attachments{};

    // The local id in upper case while the message is only local, else "m"
    // and the server id: a row keeps its identity while its id is unknown.
    QString id() const;
};

// One calendar day of an open chat.
struct WADaySection {
    QString id;
    QString title;
    QList<WAMessageItem> items;

    // The local start of the date's day in whole seconds since 1970 (negative
    // before it), as text.
    static QString idFor(const QDateTime &date);
};
Q_DECLARE_TYPEINFO(WAMessageItem, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(WADaySection, Q_RELOCATABLE_TYPE);

// What a look at the 24-hour window allows.
enum class WAWindowCheck { maySend, closed, undetermined };

// A reply's status says it was accepted (200 to 299).
inline bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// The text under a message the backend refused: known codes first, then the
// reply's own text when it says something, else the status.
QString sendFailureMessage(const std::optional<WAErrorResponse> &body, int status);

// The signed-in user's name, when somebody is signed in.
std::optional<QString> currentUserName(const ProvisioningManager &provisioning);

// The messages with every repeated id after its first appearance left out.
QList<ConversationMessage> uniquedById(const QList<ConversationMessage> &messages);

// Whether a backend text says nothing (absent, empty or only blanks).
bool isBlankText(const std::optional<QString> &text);

// A row's activity, by which the inbox orders and announces: its last
// message, else its creation, in milliseconds since 1970.
inline qint64 activityKey(const Conversation &c)
{
    return (c.lastMessageAt ? *c.lastMessageAt : c.createdAt).toMSecsSinceEpoch();
}
