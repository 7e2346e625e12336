#pragma once

#include "chat/data/ConversationsCacheFile.h"
#include "platform/SecretStoreQueue.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class KeychainManager;

// The conversation cache's one serial queue: every read, write and removal
// of the encrypted file and of its key runs on a thread of its own, one at a
// time in the order queued, so a keyring round trip or a large file never
// holds up the UI thread and a load always sees the writes queued before it.
//
// A snapshot is trusted only when its file opens under the key (nothing
// changed), decodes, and belongs to this account; a file that fails any of
// that is deleted. A key the keyring cannot give yet (locked, or still being
// read at start) is not a bad file: the file stays for a later run, and no
// new key replaces the one that may still open it.
class ConversationsCacheQueue final {
public:
    struct Options {
        // The application's identifier ("com.corvalto.Corvalto"); it names the
        // file, kept in "Corvalto" in the user's data folder.
        QString applicationIdentifier;
    };

    ConversationsCacheQueue(KeychainManager &keychain, Options options);
    // Waits for the work already queued, a write above all.
    ~ConversationsCacheQueue();
    ConversationsCacheQueue(const ConversationsCacheQueue &) = delete;
    ConversationsCacheQueue &operator=(const ConversationsCacheQueue &) = delete;

    // Writes the snapshot, a copy taken now; with `wait` the caller blocks
    // until it is on disk (meant for termination only).
    void store(ConversationsCacheFile snapshot, bool wait);
    // The trusted snapshot for this account, or none; after the work queued
    // before it. Resumes on the caller's thread.
    [[nodiscard]] QCoro::Task<std::optional<ConversationsCacheFile>> loadCacheAsync(QString identity,
                                                                                   std::optional<qint64> userId);
    // Deletes the file and the key; the next write makes a new key.
    void removeCache(bool wait);
    // ConversationsCacheFile::currentIdentity, read on the queue.
    [[nodiscard]] QCoro::Task<std::optional<QString>> currentIdentityAsync();

    // Where the file lives, its folder made private (0700) on the way; empty
    // when the system names no data folder. On the queue, or while it is idle.
    QString cacheFilePath() const;
    // Blocks until everything queued so far has run.
    void drain();

private:
    // The work itself, on the queue only.
    void saveCache(const ConversationsCacheFile &snapshot);
    std::optional<ConversationsCacheFile> loadCache(const QString &identity, std::optional<qint64> userId);
    void deleteCache();
    // The key to seal with, made and stored the first time.
    std::optional<QByteArray> sealingKey();
    template <typename Work>
    void runWaiting(Work work);

    KeychainManager &m_keychain;
    const QString m_folder;
    const QString m_fileName;
    // The file's bytes on their way in or out, on the queue only. Kept
    // between writes (every few seconds while the inbox changes) so that a
    // large snapshot does not take fresh memory, page by page, each time.
    QByteArray m_buffer;
    SecretStoreQueue m_queue; // last: its destructor waits for the queued work
};
