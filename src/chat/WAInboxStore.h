#pragma once

#include <QObject>

#include <functional>

class ConversationsCacheQueue;
class DemoBackends;

// The shared conversation inbox. So far its switch and what unlinking needs;
// the conversations themselves come with the inbox screens.
class WAInboxStore final : public QObject {
    Q_OBJECT

public:
    struct Collaborators {
        // Whether the computer is linked and in operator mode.
        std::function<bool()> mayStart;
        // The simulated backends whose inbox a reset reseeds (null: none).
        std::function<DemoBackends *()> simulated;
        // Keeps the inbox's snapshot between runs.
        ConversationsCacheQueue *conversationsCache = nullptr;
    };

    static WAInboxStore &shared();
    explicit WAInboxStore(Collaborators collaborators, QObject *parent = nullptr);

    // Starts the inbox once, and only on a linked computer in operator mode.
    void start();
    bool isStarted() const { return m_started; }
    // Stops everything and forgets the former link's conversations, the
    // snapshot on disk and its key included.
    void reset();

    // Where the inbox loads its snapshot at start and saves it as it changes.
    ConversationsCacheQueue &conversationsCache() const;

    // Bumped by reset(); replies started under an older value are dropped.
    quint64 generation() const { return m_generation; }

private:
    Collaborators m_with;
    quint64 m_generation = 0;
    bool m_started = false;
};
