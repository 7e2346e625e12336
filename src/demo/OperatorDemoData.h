#pragma once

#include "demo/DemoJSON.h"
#include "model/CallRecord.h"
#include "model/CallTypes.h"
#include "model/CopilotSuggestion.h"
#include "model/OperatorEnums.h"
#include "operator/OperatorPanelSnapshot.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class APIEndpoint;

// The simulated PBX that answers the operator endpoints in demo mode: a fixed
// roster whose calls ring, connect and end as requests come in. Nothing runs
// on a timer; time only moves when a panel request arrives.
class OperatorDemoData final {
public:
    struct DCall {
        QString id;
        QString peerNumber;
        std::optional<QString> peerName;
        CallDirection direction = CallDirection::inbound;
        LiveCallState state = LiveCallState::ringing;
        QDateTime startedAt;
        std::optional<QString> viaQueue;
    };

    struct DExt {
        QString number;
        QString name;
        ExtensionType type = ExtensionType::user;
        QString department;  // empty: none
        PresenceState presence = PresenceState::available;
        bool dnd = false;
        std::vector<DCall> calls;
    };

    struct World {
        std::vector<DExt> exts;
        QList<ParkedCall> parked;
        QDateTime lastTick;
        qint64 seq = 1000;
        bool frozen = false;
        std::optional<QList<QueueStatus>> fixedQueues;
        QHash<QString, bool> pauseOverrides;  // "queue|agent" -> paused
    };

    // One simulated PBX with its own lock, world, clock and chance. The
    // simulated backends own the one the demo router asks; tests build their
    // own.
    class Simulation {
    public:
        // The clock is not owned and must outlive the simulation.
        explicit Simulation(const Clock &clock, demo::Random random = demo::systemRandom());

        std::optional<QByteArray> handle(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body);

        // A copy of the world, taken under the lock (tests).
        World worldCopy();
        // A frozen world moves only by requests: no call rings, connects or
        // ends by itself (tests that act and then read the next poll).
        void setFrozen(bool frozen);
        // Back to the starting roster and calls.
        void reset();

    private:
        World &world();
        QByteArray action(const std::optional<QJsonObject> &body, void (Simulation::*effect)(const std::optional<QJsonObject> &));
        void hangup(const std::optional<QJsonObject> &body);
        void hold(const std::optional<QJsonObject> &body);
        void resume(const std::optional<QJsonObject> &body);
        void transfer(const std::optional<QJsonObject> &body);
        void park(const std::optional<QJsonObject> &body);
        void retrievePark(const std::optional<QJsonObject> &body);
        void pickup(const std::optional<QJsonObject> &body);
        void originate(const std::optional<QJsonObject> &body);
        void setDND(const std::optional<QJsonObject> &body);
        void queueAgent(const std::optional<QJsonObject> &body);
        QString nextCallId();

        std::mutex m_lock;
        std::optional<World> m_world;
        // The last panel answer and what it said: a world that has not moved
        // since is answered without writing the JSON again.
        std::optional<std::pair<OperatorPanelSnapshot, QByteArray>> m_lastPanel;
        QDateTime now() const { return m_clock->now().toLocalTime(); }

        const Clock *m_clock;
        demo::Random m_random;
    };

    OperatorDemoData() = delete;

    // The world and its views; callers hold the simulation's lock.
    static World makeDemoWorld(const QDateTime &now);
    static void advanceDemoWorld(World &world, const QDateTime &now, const demo::Random &random);
    static OperatorPanelSnapshot demoSnapshot(const World &world);
    static QList<QueueStatus> demoQueueTable(const World &world);
    static QueueStatus applyPauseOverrides(const QueueStatus &queue, const World &world);
    // Available, busy and paused agents, counted from the agents themselves.
    static void countAgents(QueueStatus &queue);
    // (extension index, call index) of the first call with the id.
    static std::optional<std::pair<size_t, size_t>> findDemoCall(const std::optional<QString> &callId,
                                                                 const World &world);
    static QString randomDemoPhoneNumber(const demo::Random &random);
    static QList<CallRecord> demoExtensionCalls(const QString &number, const QDateTime &now,
                                                const demo::Random &random);
    static CopilotSuggestion demoCopilot(const QString &callId, const World &world);
    static std::optional<QString> demoPeerLabel(const QString &callId, const World &world);
    static quint64 unicodeScalarSum(const QString &text);
    static void returnToRest(DExt &ext);

    static constexpr qint64 firstParkLot = 701;
    static constexpr qint64 parkTimeoutSeconds = 180;
};
