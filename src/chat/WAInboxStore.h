#pragma once

#include <QObject>

#include <functional>

class ConversationsCacheQueue;

// The shared conversation inbox. So far its switch and what unlinking needs;
// the conversations themselves come with the inbox screens.
class WAInboxStore final : public QObject {
    Q_OBJECT

public:
    static WAInboxStore &shared();
    // `mayStart` answers whether the computer is linked and in operator mode;
    // `conversationsCache` keeps the inbox's snapshot between runs.
    WAInboxStore(std::function<bool()> mayStart, ConversationsCacheQueue *conversationsCache,
                 QObject *parent = nullptr);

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
    std::function<bool()> m_mayStart;
    ConversationsCacheQueue *m_conversationsCache = nullptr;
    quint64 m_generation = 0;
    bool m_started = false;
};
