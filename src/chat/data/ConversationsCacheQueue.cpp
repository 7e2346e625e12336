#include "chat/data/ConversationsCacheQueue.h"

#include "chat/data/SealedBox.h"
#include "model/Console.h"
#include "platform/PrivateFolder.h"
#include "platform/RegularFile.h"
#include "session/KeychainManager.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Key = KeychainManager::Key;

bool readWholeFile(const QString &path, QByteArray &into)
{
    auto opened = openRegularFile(path);
    if (!opened)
        return false;
    QFile &file = *opened->file;
    into.resize(opened->size);
    return file.read(into.data(), into.size()) == into.size() && file.atEnd();
}

QString systemError(int code)
{
    return qt_error_string(code);
}

// Replaces the file at once with `bytes`, through a temporary file that is
// owner-only from the moment it exists, so that no other user can ever open
// it. Not synced to disk: the inbox writes every few seconds, and a file a
// crash leaves torn fails its tag and is simply thrown away.
std::expected<void, QString> writePrivately(const QString &path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(temporary.constData(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Left by a run that ended in the middle of a write.
        ::unlink(temporary.constData());
        fd = ::open(temporary.constData(), flags, 0600);
    }
    if (fd < 0)
        return std::unexpected(systemError(errno));
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(systemError(code));
    };
    // The umask may have taken bits away; the owner still needs both.
    if (::fchmod(fd, 0600) != 0)
        return abandon(errno);
    const char *next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        next += written;
        left -= written;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return std::unexpected(systemError(code));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return std::unexpected(systemError(code));
    }
    return {};
}

QString defaultFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + u"/Corvalto"_s;
}

} // namespace

ConversationsCacheQueue::ConversationsCacheQueue(KeychainManager &keychain, Options options)
    : m_keychain(keychain)
    , m_folder(defaultFolder())
    , m_fileName(ConversationsCacheFile::fileNameFor(options.applicationIdentifier))
{
}

ConversationsCacheQueue::~ConversationsCacheQueue()
{
    m_queue.drain();
}

void ConversationsCacheQueue::drain()
{
    m_queue.drain();
}

template <typename Work>
void ConversationsCacheQueue::runWaiting(Work work)
{
    // Not QFuture::waitForFinished(): it may run a task that has not started
    // yet on this thread, ahead of (or alongside) the ones queued before it.
    QSemaphore done;
    (void)m_queue.submit([&work, &done] {
        work();
        done.release();
    });
    done.acquire();
}

void ConversationsCacheQueue::store(ConversationsCacheFile snapshot, bool wait)
{
    // Qt's containers share their data: the copy costs nothing now, and a
    // later change of the inbox's lists leaves it as it is.
    if (wait) {
        runWaiting([this, &snapshot] { saveCache(snapshot); });
        return;
    }
    (void)m_queue.submit([this, snapshot = std::move(snapshot)] { saveCache(snapshot); });
}

QCoro::Task<std::optional<ConversationsCacheFile>> ConversationsCacheQueue::loadCacheAsync(QString identity,
                                                                                         std::optional<qint64> userId)
{
    auto pending = m_queue.run([this, identity = std::move(identity), userId] { return loadCache(identity, userId); });
    co_return co_await pending;
}

void ConversationsCacheQueue::removeCache(bool wait)
{
    if (wait) {
        runWaiting([this] { deleteCache(); });
        return;
    }
    (void)m_queue.submit([this] { deleteCache(); });
}

QCoro::Task<std::optional<QString>> ConversationsCacheQueue::currentIdentityAsync()
{
    auto pending = m_queue.run([keychain = &m_keychain] { return ConversationsCacheFile::currentIdentity(*keychain); });
    co_return co_await pending;
}

QString ConversationsCacheQueue::cacheFilePath() const
{
    if (m_folder.isEmpty())
        return {};
    // A folder that cannot be made shows up as a failed write.
    ensurePrivateFolder(m_folder, FolderLink::follow);
    return m_folder + u'/' + m_fileName;
}

std::optional<QByteArray> ConversationsCacheQueue::sealingKey()
{
    // A key that could not be read may still open the file on disk: never
    // replace it with a new one (the next write after an unlock uses it).
    const auto stored = m_keychain.read(Key::conversationsCacheKey);
    if (!stored)
        return std::nullopt;
    if (stored->has_value()) {
        if (auto key = SealedBox::keyFromText(**stored))
            return key;
    }
    const auto fresh = SealedBox::newKey();
    if (!fresh || !m_keychain.set(SealedBox::textOf(*fresh), Key::conversationsCacheKey))
        return std::nullopt;
    const auto kept = m_keychain.read(Key::conversationsCacheKey);
    if (!kept || !kept->has_value())
        return std::nullopt;
    return SealedBox::keyFromText(**kept);
}

void ConversationsCacheQueue::saveCache(const ConversationsCacheFile &snapshot)
{
    const QString path = cacheFilePath();
    // Demo mode keeps the keychain in memory: a key made there would be gone
    // at the next start, and with it the file.
    if (path.isEmpty() || m_keychain.isMemoryOnly())
        return;
    // Room for the nonce, then the JSON, sealed where it lies.
    m_buffer.resize(SealedBox::nonceSize);
    snapshot.appendJson(m_buffer);
    const auto key = sealingKey();
    if (!key || !SealedBox::sealInPlace(m_buffer, *key))
        return;
    if (auto written = writePrivately(path, m_buffer); !written)
        consolePrint(u"[WA] Caché local: no se pudo guardar — "_s + written.error());
}

std::optional<ConversationsCacheFile> ConversationsCacheQueue::loadCache(const QString &identity,
                                                                         std::optional<qint64> userId)
{
    const QString path = cacheFilePath();
    switch (fileKindAt(path)) {
    case FileKind::missing:
        return std::nullopt;
    case FileKind::other:
        // Not ours to read, nor to delete.
        consolePrint(u"[WA] "_s + notRegularFileNote(path, u"se sigue sin la copia local de las conversaciones"_s));
        return std::nullopt;
    case FileKind::regular:
    case FileKind::unreachable:
        break;
    }
    const auto discard = [&path] {
        QFile::remove(path);
        return std::nullopt;
    };
    if (!readWholeFile(path, m_buffer))
        return discard();

    // The keyring still locked, or the keychain's read at start not done:
    // the file may be perfectly good. Nothing shown, nothing deleted.
    if (m_keychain.isMemoryOnly())
        return std::nullopt;
    const auto stored = m_keychain.read(Key::conversationsCacheKey);
    if (!stored)
        return std::nullopt;
    // No key, or one that is not a key: nothing can open this file again.
    const auto key = stored->has_value() ? SealedBox::keyFromText(**stored) : std::nullopt;
    if (!key)
        return discard();

    const auto json = SealedBox::openInPlace(m_buffer, *key);
    if (!json)
        return discard();
    auto snapshot = ConversationsCacheFile::fromJson(*json);
    if (!snapshot || !snapshot->isTrustedFor(identity, userId))
        return discard();
    return std::move(*snapshot);
}

void ConversationsCacheQueue::deleteCache()
{
    if (m_folder.isEmpty())
        return;
    const QString path = m_folder + u'/' + m_fileName;
    QFile::remove(path);
    QFile::remove(path + u".tmp"_s);
    (void)m_keychain.remove(Key::conversationsCacheKey);
    // The next account starts small.
    m_buffer = QByteArray();
}
