#pragma once

#include "operator/OperatorPanelSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <random>
#include <vector>

// A large tenant whose PBX keeps moving at a steady pace: extensions in
// departments, live calls, queues and parked calls, and a rate of changes
// (a call starting to ring, being answered or ending, a presence or
// do-not-disturb change). Every choice comes from one generator seeded by
// `seed`, so the same options give the same sequence of changes.
class LoadProfile final {
public:
    struct Options {
        int extensions = 2000;
        int departments = 25;
        int calls = 300;
        int queues = 10;
        int parked = 6;
        // 20 changes between two polls 1.5 s apart.
        double changesPerSecond = 20.0 / 1.5;
        quint64 seed = 1;
    };

    enum class ChangeKind { callRings, callAnswered, callEnds, presence, dnd };
    struct Change {
        ChangeKind kind = ChangeKind::callRings;
        QString extension;
        bool operator==(const Change &) const = default;
    };

    LoadProfile(Options options, QDateTime start);

    const Options &options() const { return m_options; }
    // Applies the changes due between the start and `now` at the set rate;
    // a clock that went back applies none.
    void advanceTo(const QDateTime &now);
    // One change now, whatever the rate.
    Change step();
    qint64 changeCount() const { return m_changes; }
    int liveCallCount() const { return m_liveCalls; }

    OperatorPanelSnapshot snapshot() const;
    // The panel endpoint's reply: the envelope with the snapshot as data,
    // made again only after a change.
    const QByteArray &panelReply();

private:
    struct Call {
        QString id;
        QString peerNumber;
        std::optional<QString> peerName;
        CallDirection direction = CallDirection::inbound;
        LiveCallState state = LiveCallState::ringing;
        QDateTime startedAt;
        std::optional<QString> viaQueue;
    };
    struct Ext {
        QString number;
        QString name;
        QString department;
        PresenceState presence = PresenceState::available;
        bool dnd = false;
        std::optional<Call> call;
    };

    int pick(int n);
    bool chance(double p);
    // An extension that satisfies `fits`, tried at random a few times.
    std::optional<int> find(bool (*fits)(const Ext &));
    void startCall(Ext &ext, LiveCallState state, const QDateTime &at);
    QDateTime changeTime(qint64 index) const;

    Options m_options;
    QDateTime m_start;
    QDateTime m_now;
    std::mt19937_64 m_random;
    std::vector<Ext> m_exts;
    QList<QString> m_queueNumbers;
    QList<ParkedCall> m_parked;
    qint64 m_changes = 0;
    qint64 m_nextCallId = 1;
    int m_liveCalls = 0;
    QByteArray m_reply;
    qint64 m_replyAt = -1;
};
