#pragma once

#include <QString>

// The editable values of the extension settings sheet, one record per group
// that a single request writes back. Defaults are what the sheet shows before
// the PBX has been read.

enum class ExtensionSettingsGroup { general, voicemail, recording, sip };

struct GeneralFields {
    bool dndEnabled = false;
    bool callWaitingEnabled = true;
    qint64 noAnswerTimeout = 30;
    bool operator==(const GeneralFields &) const = default;
};

struct VoicemailFields {
    bool vmActive = false;
    // A new PIN typed by the user; never filled from the PBX.
    QString vmPin;
    QString vmNotify = QStringLiteral("message");
    QString vmAutoDelDays;
    QString vmExitOperator;
    bool vmDirectory = false;
    bool vmEnvelope = false;
    bool operator==(const VoicemailFields &) const = default;
};

struct RecordingFields {
    bool recActive = false;
    qint64 recTrigger = 0;
    QString recAutoDelDays;
    bool operator==(const RecordingFields &) const = default;
};

struct SipFields {
    QString sipDtmf = QStringLiteral("rfc2833");
    QString sipTransport = QStringLiteral("udp");
    QString sipEncryption = QStringLiteral("None");
    bool sipQualify = true;
    bool sipPublishStatus = false;
    bool sipAllowReInvite = false;
    bool sipForceMWI = false;
    QString sipLimitIP;
    bool operator==(const SipFields &) const = default;
};
