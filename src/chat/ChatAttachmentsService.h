#pragma once

#include <QObject>

// The shared attachment service. Only what unlinking needs exists so far.
class ChatAttachmentsService final : public QObject {
    Q_OBJECT

public:
    static ChatAttachmentsService &shared();
    explicit ChatAttachmentsService(QObject *parent = nullptr);

    // Folder of attachment downloads inside the chat temporary directory.
    static QString downloadFolder();

    // Invalidates downloads in flight and deletes the downloaded files.
    void reset();

    // Bumped by reset(); a download compares it after its await.
    quint64 generation() const { return m_generation; }

private:
    quint64 m_generation = 0;
};
