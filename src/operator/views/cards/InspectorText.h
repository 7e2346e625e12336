#pragma once

#include "model/CallTypes.h"
#include "model/OperatorEnums.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

struct CallRecord;
struct OperatorExtensionDTO;

// What the extension inspector shows for the values it reads: colours,
// symbols and words, the history rows' texts and the two-press buttons'
// help texts. Pure; main thread not required.
namespace inspector {

struct Look {
    QString symbol;
    QString word;
    bool operator==(const Look &) const = default;
};

// The tint of everything that follows the extension's presence.
QColor presenceColor(PresenceState effective);
// The presence row: ringing (presence or any call) wins over the effective presence.
Look presenceLook(const OperatorExtensionDTO &ext);
QString directionSymbol(CallDirection direction);
QString callStateLine(LiveCallState state);
// The live timer's text at `now`; "0:00" without a start.
QString callTimerText(const std::optional<QDateTime> &startedAt, const QDateTime &now);
// The avatar's name: the extension's name when it reads as one, else its short number.
QString avatarName(const OperatorExtensionDTO &ext);

// ---- two-press buttons ----
QString hangupKey(const QString &callId);
QString bargeKey(const QString &callId);
struct ConfirmTexts {
    QString title;
    QString help;
    QString accessibleName;
};
// `title` is the tile's own word ("Colgar"), `description` what it does.
ConfirmTexts confirmTexts(const QString &title, const QString &description, bool armed);

// ---- call history rows ----
QColor historyStatusColor(CallStatus status);
QColor sentimentColor(const QString &sentiment);
// Inbound: the caller; outbound and internal: the callee. A present but empty name stays empty.
QString historyPeer(const CallRecord &record);
struct RightText {
    QString text;
    QColor color;
};
RightText historyRightText(const CallRecord &record);
// "d MMM · HH:mm" in Spanish, in local time, through one shared formatter.
QString historyDate(const QDateTime &when);

} // namespace inspector
