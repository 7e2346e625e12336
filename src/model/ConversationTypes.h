#pragma once

#include "model/Decoding.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Enumerations of the conversation inbox. The lenient ones lowercase the
// backend's word and fall back to a default case; MessageDirection is strict
// and MessageDeliveryStatus has no fallback.

enum class ConversationChannel { webchat, whatsapp, sms, voice };
enum class ConversationStatus { active, waiting, closed, bot, ai };
enum class ConversationMessageType { text, image, file, audio, video, document, location, template_, system };
enum class MessageDirection { inbound, outbound };
enum class MessageDeliveryStatus { queued, sent, delivered, read, failed };

QString rawValue(ConversationChannel channel);
QString rawValue(ConversationStatus status);
QString rawValue(ConversationMessageType type);
QString rawValue(MessageDirection direction);
QString rawValue(MessageDeliveryStatus status);

const QList<ConversationChannel> &allConversationChannels();

// Conversations handled by an automatic agent.
bool isBotOrAI(ConversationStatus status);

ConversationChannel decodeConversationChannel(const QJsonValue &value);
ConversationStatus decodeConversationStatus(const QJsonValue &value);
ConversationMessageType decodeConversationMessageType(const QJsonValue &value);
// Exactly "inbound" or "outbound"; anything else is absent.
std::optional<MessageDirection> decodeMessageDirection(const QJsonValue &value);
// Synonyms such as "undelivered" or "received"; anything else is the error
// "estado desconocido <value>".
[[nodiscard]] Decoded<MessageDeliveryStatus> decodeMessageDeliveryStatus(const QJsonValue &value);
