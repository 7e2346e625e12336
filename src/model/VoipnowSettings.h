/*
 * Holds the PBX settings as plain values, one struct per section, with the sections gathered in
 * VoipnowSettings. Members stay optional so that a value the server left out is still known to be
 * absent when the settings are encoded or compared. Defaults are applied only by the helper
 * methods at the moment of reading and are not stored. Code that shows a setting therefore goes
 * through the helper, and code that changes one sets the member.
 */
#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The extension's settings on the PBX. lowerCamel keys on the wire, every
// member read strictly by kind; any failure fails the whole settings reply.
// The helpers give each value's meaning with the screens' defaults.

struct TerminalSettings {
    std::optional<qint64> registered;
    std::optional<QString> ip;
    std::optional<QString> terminal;
    std::optional<QString> state;
    std::optional<qint64> dnd;
    std::optional<qint64> callWaiting;
    std::optional<qint64> noAnswer; // seconds
    std::optional<QString> mohFolder;

    // An empty optional does not equal 1, so absent means not registered. Only 1 counts as yes
    // here: a 2 is no, while the helpers that test for != 0 would take it as on.
    bool isRegistered() const { return registered == 1; }
    bool isDndOn() const { return dnd == 1; }
    // Absent counts as on, because the fallback is 1: no value is on, 0 is off, 2 is on.
    bool isCallWaitingOn() const { return callWaiting.value_or(1) != 0; }
    // The 30 replaces an absent value only; a stored 0 comes back as 0.
    qint64 noAnswerSeconds() const { return noAnswer.value_or(30); }

    [[nodiscard]] static Decoded<TerminalSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Compares the stored members, not their meaning: callWaiting absent and callWaiting 1 are
    // unequal, though isCallWaitingOn() is true for both.
    bool operator==(const TerminalSettings &) const = default;
};

struct SIPPreferences {
    std::optional<QString> dtmf;
    std::optional<QString> encryption;
    std::optional<QString> sipTransport;
    std::optional<qint64> qualify;
    std::optional<qint64> publishStatus;
    std::optional<qint64> allowReInvite;
    std::optional<qint64> forceMWI;
    std::optional<QString> limitIP;

    // The default is for an absent value only; a text that is present but empty is returned empty.
    // The same holds for the two methods below.
    QString dtmfMode() const { return dtmf.value_or(QStringLiteral("rfc2833")); }
    QString encryptionMode() const { return encryption.value_or(QStringLiteral("None")); }
    QString transport() const { return sipTransport.value_or(QStringLiteral("udp")); }
    // On when absent, unlike the three switches after it, which fall back to 0 and so to off.
    bool isQualifyOn() const { return qualify.value_or(1) != 0; }
    bool isPublishStatusOn() const { return publishStatus.value_or(0) != 0; }
    bool isReInviteAllowed() const { return allowReInvite.value_or(0) != 0; }
    bool isMWIForced() const { return forceMWI.value_or(0) != 0; }
    // Absent and empty look the same here; read the member itself where the difference matters.
    QString limitIPText() const { return limitIP.value_or(QString()); }

    [[nodiscard]] static Decoded<SIPPreferences> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SIPPreferences &) const = default;
};

struct VoicemailSettings {
    std::optional<qint64> status;
    std::optional<QString> notify;
    std::optional<qint64> directory;
    std::optional<qint64> envelope;
    std::optional<qint64> autoDelDays; // absent: no limit
    std::optional<QString> exitToOperator;

    // Only a stored 1 is on; absent and other numbers are off.
    bool isOn() const { return status == 1; }
    QString notifyMode() const { return notify.value_or(QStringLiteral("message")); }
    bool isListedInDirectory() const { return directory.value_or(0) != 0; }
    bool isEnvelopeRead() const { return envelope.value_or(0) != 0; }
    QString exitToOperatorText() const { return exitToOperator.value_or(QString()); }

    [[nodiscard]] static Decoded<VoicemailSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VoicemailSettings &) const = default;
};

struct RecordingSettings {
    std::optional<qint64> status;
    // No helper supplies a default for this one, so a reader has to handle the absent case.
    std::optional<qint64> trigger;
    std::optional<qint64> autoDelDays; // absent: no limit

    bool isOn() const { return status == 1; }

    [[nodiscard]] static Decoded<RecordingSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RecordingSettings &) const = default;
};

// A forwarding rule as the PBX settings carry it: the type stays text.
struct ForwardingRuleData {
    QString type;
    qint64 enabled = 0; // an integer only; a boolean fails
    std::optional<QString> destination;
    std::optional<qint64> timeout;

    [[nodiscard]] static Decoded<ForwardingRuleData> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ForwardingRuleData &) const = default;
};

struct ForwardingData {
    // An absent list and an empty one are different values and compare unequal.
    std::optional<QList<ForwardingRuleData>> rules; // a whole list: one bad rule fails it
    std::optional<qint64> dnd;

    [[nodiscard]] static Decoded<ForwardingData> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ForwardingData &) const = default;
};

struct VoipnowSettings {
    // Check that a section is present before calling its helpers. Their defaults can also be had
    // from a default-built section: TerminalSettings{}.noAnswerSeconds() gives 30.
    std::optional<TerminalSettings> terminal;
    std::optional<SIPPreferences> sip;
    std::optional<VoicemailSettings> voicemail;
    std::optional<RecordingSettings> recording;
    std::optional<ForwardingData> forwarding;

    [[nodiscard]] static Decoded<VoipnowSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VoipnowSettings &) const = default;
};
