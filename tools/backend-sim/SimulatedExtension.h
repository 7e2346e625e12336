#pragma once

#include "model/ForwardingRule.h"
#include "model/VoipnowSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

class APIEndpoint;

// The own extension's call settings behind the stand-in's PBX bridge: the
// forwarding rules and do-not-disturb switch, the extension lookup and the
// four settings groups. One state, so what a save wrote is what the next
// read returns. Writes are checked the way a PBX would and refused with
// {"success":false,"message":…} when a value is out of range. Thread-safe.
class SimulatedExtension final {
public:
    SimulatedExtension();

    struct State {
        qint64 extensionId = 42;
        QString extensionNumber;
        QString extensionName;
        bool dnd = false;
        QList<ForwardingRule> rules;
        TerminalSettings terminal;
        VoicemailSettings voicemail;
        RecordingSettings recording;
        SIPPreferences sip;
        // A PIN is only ever written; the simulation keeps that it was set,
        // never the digits.
        bool voicemailPinSet = false;
    };

    // Answers the bridge and extension-settings requests; nothing for any
    // other endpoint.
    std::optional<QByteArray> handle(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body);

    // The seeded extension (a new run, or a test that starts afresh).
    void reset();
    State state() const;
    void setState(const State &state);
    // How many writes were applied since the last reset.
    int appliedWrites() const;

    static State seed();

private:
    QByteArray saveAll(const std::optional<QJsonObject> &body);
    QByteArray setDnd(const std::optional<QJsonObject> &body);
    QByteArray update(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body);

    mutable std::mutex m_lock;
    State m_state;
    int m_writes = 0;
};
