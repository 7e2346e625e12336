#pragma once

#include <QObject>

// The shared conversation inbox. Only what unlinking needs exists so far.
class WAInboxStore final : public QObject {
    Q_OBJECT

public:
    static WAInboxStore &shared();
    explicit WAInboxStore(QObject *parent = nullptr);

    // Stops everything and forgets the former link's conversations.
    void reset();

    // Bumped by reset(); replies started under an older value are dropped.
    quint64 generation() const { return m_generation; }

private:
    quint64 m_generation = 0;
};
