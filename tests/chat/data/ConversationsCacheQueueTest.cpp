// The conversation cache on disk, its key in a real gnome-keyring: a
// snapshot comes back whole for its own account only, a changed or foreign
// file is deleted, a locked keyring keeps the file for later, and the file
// and its folder are private to the user.
#include "chat/data/ConversationsCacheQueue.h"

#include "chat/data/SealedBox.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "session/KeychainManager.h"
#include "support/KeyringSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Key = KeychainManager::Key;

const QString applicationIdentifier = u"com.corvalto.Corvalto"_s;
const QString ownIdentity = u"pbx.example.com|acme|1001"_s;
const QString keyAccount = u"conversations_cache_key"_s;

QString folderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Corvalto"_s;
}

QString filePath()
{
    return folderPath() + u"/conversations-com.corvalto.Corvalto.cache"_s;
}

unsigned modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QByteArray fileBytes()
{
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFileBytes(const QByteArray &bytes)
{
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

ConversationsCacheFile snapshotFor(const QString &identity, std::optional<qint64> userId, const QString &mark = {})
{
    ConversationsCacheFile file;
    file.identity = identity;
    file.userId = userId;
    file.serverTime = u"2024-06-10T08:15:00.123Z"_s;
    for (qint64 id = 1; id <= 3; ++id) {
        Conversation c;
        c.id = id;
        c.channel = ConversationChannel::whatsapp;
        c.contactName = u"Cliente Núñez "_s + QString::number(id) + mark;
        c.lastMessage = u"Hola, ¿seguís abiertos?"_s;
        c.lastMessageAt = QDateTime::fromMSecsSinceEpoch(1718000000000 + id, Qt::UTC);
        c.createdAt = QDateTime::fromMSecsSinceEpoch(1717000000000 + id, Qt::UTC);
        file.conversations.append(c);
        QList<ConversationMessage> messages;
        for (qint64 n = 0; n < 2; ++n) {
            ConversationMessage m;
            m.id = id * 100 + n;
            m.conversationId = id;
            m.direction = n ? MessageDirection::outbound : MessageDirection::inbound;
            m.senderType = n ? u"operator"_s : u"contact"_s;
            m.content = u"Mensaje secreto "_s + QString::number(m.id);
            m.deliveryStatus = MessageDeliveryStatus::read;
            m.createdAt = QDateTime::fromMSecsSinceEpoch(1718000000000 + m.id, Qt::UTC);
            messages.append(m);
        }
        ConversationMessage sending;
        sending.conversationId = id;
        sending.senderType = u"operator"_s;
        sending.messageType = ConversationMessageType::image;
        sending.localId = QUuid::fromString(u"6f1c3e0a-8b7d-4c2e-9a51-0d2f4b6c8e1"_s + QString::number(id));
        sending.localMediaData = QByteArray("\x89PNG\r\n", 6);
        sending.localFileName = u"foto.png"_s;
        sending.localError = u"Sin conexión"_s;
        sending.createdAt = QDateTime::fromMSecsSinceEpoch(1718000009000, Qt::UTC);
        messages.append(sending);
        file.messages.insert(QString::number(id), messages);
    }
    return file;
}

std::optional<ConversationsCacheFile> load(ConversationsCacheQueue &queue, const QString &identity,
                                           std::optional<qint64> userId)
{
    return QCoro::waitFor(queue.loadCacheAsync(identity, userId));
}

// Looks at every file of the folder as it is made, renamed into place or
// written to, and notes its permissions at that moment.
class FolderWatch {
public:
    explicit FolderWatch(const QString &folder) : m_folder(folder)
    {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0
            || ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(),
                                   IN_CREATE | IN_MOVED_TO | IN_MODIFY)
                < 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~FolderWatch() { stop(); }

    bool watching() const { return m_thread.joinable(); }
    // Joins the watcher; the modes seen so far stay.
    QList<unsigned> stop()
    {
        if (m_thread.joinable()) {
            (void)::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : {m_inotify, m_stop[0], m_stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        m_inotify = m_stop[0] = m_stop[1] = -1;
        return m_modes;
    }

private:
    void run()
    {
        while (true) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                return;
            // Events still queued when the watch is stopped are looked at too.
            while (readEvents()) {
            }
            if (fds[1].revents & POLLIN)
                return;
        }
    }

    bool readEvents()
    {
        alignas(inotify_event) char events[4096];
        const ssize_t length = ::read(m_inotify, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0)
                continue;
            const QByteArray path = QFile::encodeName(m_folder) + '/' + event->name;
            struct stat info {};
            if (::lstat(path.constData(), &info) == 0)
                m_modes.append(info.st_mode & 07777);
        }
        return length > 0;
    }

    QString m_folder;
    int m_inotify = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    QList<unsigned> m_modes;
};

// What a later start of the application sees: a keychain with nothing in
// memory yet and a queue of its own, over the same keyring and folder.
struct Restarted {
    explicit Restarted(SecretStore &store) : keychain(store), queue(keychain, {applicationIdentifier}) {}
    KeychainManager keychain;
    ConversationsCacheQueue queue;
};

class ConversationsCacheKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto session = KeyringSession::shared();
        ASSERT_TRUE(session.has_value()) << session.error().toStdString();
        m_keyring = *session;
        // An earlier test may have left it locked; a new daemon starts unlocked.
        if (const auto locked = m_keyring->defaultCollectionLocked(); !locked || *locked)
            m_keyring->stopDaemon();
        ASSERT_TRUE(m_keyring->startDaemon().has_value());

        m_store = std::make_unique<LibsecretStore>();
        m_keychain = std::make_unique<KeychainManager>(*m_store);
        ASSERT_TRUE(m_keychain->clearAll().has_value());
        ASSERT_TRUE(m_keychain->set(u"1001"_s, Key::sipUsername).has_value());
        ASSERT_TRUE(m_keychain->set(u"pbx.example.com"_s, Key::provisionedServer).has_value());
        ASSERT_TRUE(m_keychain->set(u"acme"_s, Key::tenantSubdomain).has_value());
        QDir(folderPath()).removeRecursively();
        const ConversationsCacheQueue::Options options{applicationIdentifier};
        m_queue = std::make_unique<ConversationsCacheQueue>(*m_keychain, options);
    }

    void TearDown() override
    {
        m_queue.reset();
        m_keychain.reset();
        m_store.reset();
    }

    // The key as the keyring holds it, read past every cache.
    std::optional<QString> storedKey() const
    {
        const auto stored = m_store->get(KeychainManager::service(), keyAccount);
        EXPECT_TRUE(stored.has_value());
        return stored ? *stored : std::nullopt;
    }

    void unlockAgain()
    {
        m_keyring->stopDaemon();
        ASSERT_TRUE(m_keyring->startDaemon().has_value());
    }

    KeyringSession *m_keyring = nullptr;
    std::unique_ptr<LibsecretStore> m_store;
    std::unique_ptr<KeychainManager> m_keychain;
    std::unique_ptr<ConversationsCacheQueue> m_queue;
};

} // namespace

TEST_F(ConversationsCacheKeyring, RoundTripOfConversationsMessagesAndCursor)
{
    ASSERT_EQ(ConversationsCacheFile::currentIdentity(*m_keychain), ownIdentity);
    const ConversationsCacheFile snapshot = snapshotFor(ownIdentity, 7);
    snapshot.store(*m_queue, true);

    ASSERT_TRUE(QFileInfo::exists(filePath()));
    EXPECT_EQ(modeOf(filePath()), 0600u);
    EXPECT_EQ(modeOf(folderPath()), 0700u);
    EXPECT_FALSE(QFileInfo::exists(filePath() + u".tmp"_s));
    // The key lives in the keyring as Base64 of 32 bytes.
    const auto key = storedKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 44);
    EXPECT_TRUE(key->endsWith(u'='));
    EXPECT_TRUE(SealedBox::keyFromText(*key).has_value());

    // Nothing of the snapshot is readable in the file, and the same snapshot
    // written again makes other bytes (a new nonce).
    const QByteArray first = fileBytes();
    for (const QByteArray &clear : {QByteArray("Mensaje secreto"), QByteArray("pbx.example.com"),
                                    QByteArray("conversations"), u"Núñez"_s.toUtf8()})
        EXPECT_FALSE(first.contains(clear)) << clear.constData();
    snapshot.store(*m_queue, true);
    const QByteArray second = fileBytes();
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(second != first) << "the same bytes twice";
    EXPECT_TRUE(second.left(SealedBox::nonceSize) != first.left(SealedBox::nonceSize)) << "the nonce repeated";

    Restarted later(*m_store);
    const auto loaded = load(later.queue, ownIdentity, 7);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, snapshot);
    EXPECT_EQ(loaded->serverTime, snapshot.serverTime);
    EXPECT_EQ(loaded->messages.value(u"2"_s).last().localMediaData, QByteArray("\x89PNG\r\n", 6));
}

// Written by one account, shown to no other: another SIP user, another
// server or tenant for the same user, another backend user. A refused file
// is deleted; the key stays for the next write.
TEST_F(ConversationsCacheKeyring, ShownOnlyToTheAccountThatWroteIt)
{
    const struct {
        const char *what;
        std::optional<qint64> storedUser;
        QString identity;
        std::optional<qint64> user;
        bool shown;
    } cases[] = {
        {"same account", 7, ownIdentity, 7, true},
        {"user not known yet", 7, ownIdentity, std::nullopt, true},
        {"written before the user was known", std::nullopt, ownIdentity, 9, true},
        {"another backend user", 7, ownIdentity, 9, false},
        {"another SIP user", 7, u"pbx.example.com|acme|1002"_s, 7, false},
        {"same user, another server", 7, u"pbx2.example.com|acme|1001"_s, 7, false},
        {"same user, another tenant", 7, u"pbx.example.com|globex|1001"_s, 7, false},
        {"unlinked computer", 7, u"||1001"_s, 7, false},
    };
    for (const auto &c : cases) {
        snapshotFor(ownIdentity, c.storedUser).store(*m_queue, true);
        const auto key = storedKey();
        Restarted later(*m_store);
        const auto loaded = load(later.queue, c.identity, c.user);
        EXPECT_EQ(loaded.has_value(), c.shown) << c.what;
        EXPECT_EQ(QFileInfo::exists(filePath()), c.shown) << c.what;
        EXPECT_EQ(storedKey(), key) << c.what;
        if (loaded) {
            EXPECT_EQ(*loaded, snapshotFor(ownIdentity, c.storedUser)) << c.what;
        }
    }
}

// Any byte changed (nonce, text or tag), a file cut short or grown: the tag
// does not match, nothing is shown and the file goes.
TEST_F(ConversationsCacheKeyring, ChangedOrCutFilesAreRefusedAndDeleted)
{
    const struct {
        const char *what;
        std::function<QByteArray(QByteArray)> change;
    } cases[] = {
        {"nonce byte flipped", [](QByteArray b) { b[0] = char(b[0] ^ 0x01); return b; }},
        {"first text byte flipped", [](QByteArray b) { b[12] = char(b[12] ^ 0x80); return b; }},
        {"middle byte flipped", [](QByteArray b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x10); return b; }},
        {"tag byte flipped", [](QByteArray b) { b[b.size() - 1] = char(b[b.size() - 1] ^ 0x01); return b; }},
        {"27 bytes", [](QByteArray b) { return b.left(27); }},
        {"28 bytes", [](QByteArray b) { return b.left(28); }},
        {"last byte cut", [](QByteArray b) { return b.chopped(1); }},
        {"byte added", [](QByteArray b) { return b + '\0'; }},
        {"empty", [](QByteArray) { return QByteArray(); }},
    };
    for (const auto &c : cases) {
        snapshotFor(ownIdentity, 7).store(*m_queue, true);
        const auto key = storedKey();
        putFileBytes(c.change(fileBytes()));
        Restarted later(*m_store);
        EXPECT_FALSE(load(later.queue, ownIdentity, 7).has_value()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(filePath())) << c.what;
        EXPECT_EQ(storedKey(), key) << c.what;
    }
}

// At log-in the keyring may still be locked: the file is left as it is,
// nothing is shown, no new key replaces the one that opens it, and once the
// keyring opens the snapshot is there again.
TEST_F(ConversationsCacheKeyring, LockedKeyringKeepsTheFile)
{
    const ConversationsCacheFile snapshot = snapshotFor(ownIdentity, 7);
    snapshot.store(*m_queue, true);
    const QByteArray written = fileBytes();
    const auto key = storedKey();
    ASSERT_TRUE(m_keyring->lockDefaultCollection().has_value());

    {
        Restarted atLogin(*m_store);
        EXPECT_EQ(QCoro::waitFor(atLogin.queue.currentIdentityAsync()), std::nullopt);
        EXPECT_FALSE(load(atLogin.queue, ownIdentity, 7).has_value());
        EXPECT_TRUE(fileBytes() == written) << "the file changed";
        // A write now cannot get the key: it leaves the file alone.
        snapshotFor(ownIdentity, 7, u" nuevo"_s).store(atLogin.queue, true);
        EXPECT_TRUE(fileBytes() == written) << "the file changed";
    }

    unlockAgain();
    EXPECT_EQ(storedKey(), key);
    Restarted unlocked(*m_store);
    EXPECT_EQ(QCoro::waitFor(unlocked.queue.currentIdentityAsync()), ownIdentity);
    const auto loaded = load(unlocked.queue, ownIdentity, 7);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, snapshot);
}

// A key entry that holds no key cannot open anything: the file goes, and the
// next write stores a good key in its place.
TEST_F(ConversationsCacheKeyring, AnEntryThatIsNotAKeyIsReplaced)
{
    const QString notKeys[] = {u"esto no es Base64!"_s, QString::fromLatin1(QByteArray(16, 'k').toBase64()),
                               QString::fromLatin1(QByteArray(33, 'k').toBase64())};
    for (const QString &text : notKeys) {
        snapshotFor(ownIdentity, 7).store(*m_queue, true);
        ASSERT_TRUE(m_store->set(KeychainManager::service(), keyAccount, text).has_value());
        Restarted later(*m_store);
        EXPECT_FALSE(load(later.queue, ownIdentity, 7).has_value()) << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(filePath())) << text.toStdString();

        const ConversationsCacheFile next = snapshotFor(ownIdentity, 7, u" otra vez"_s);
        next.store(later.queue, true);
        const auto key = storedKey();
        ASSERT_TRUE(key.has_value());
        EXPECT_NE(*key, text);
        EXPECT_TRUE(SealedBox::keyFromText(*key).has_value());
        EXPECT_EQ(load(later.queue, ownIdentity, 7), next) << text.toStdString();
        // Later writes keep that key.
        Restarted fresh(*m_store);
        next.store(fresh.queue, true);
        EXPECT_EQ(storedKey(), key);
    }
}

TEST_F(ConversationsCacheKeyring, RemovalTakesTheFileAndTheKey)
{
    snapshotFor(ownIdentity, 7).store(*m_queue, true);
    const auto oldKey = storedKey();
    ASSERT_TRUE(oldKey.has_value());

    m_queue->removeCache(true);
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    EXPECT_EQ(storedKey(), std::nullopt);
    EXPECT_FALSE(load(*m_queue, ownIdentity, 7).has_value());

    const ConversationsCacheFile next = snapshotFor(ownIdentity, 7, u" después"_s);
    next.store(*m_queue, true);
    const auto newKey = storedKey();
    ASSERT_TRUE(newKey.has_value());
    EXPECT_NE(*newKey, *oldKey);
    Restarted later(*m_store);
    EXPECT_EQ(load(later.queue, ownIdentity, 7), next);
}

TEST_F(ConversationsCacheKeyring, AnotherVersionIsDeleted)
{
    ConversationsCacheFile snapshot = snapshotFor(ownIdentity, 7);
    snapshot.version = 2;
    snapshot.store(*m_queue, true);
    ASSERT_TRUE(QFileInfo::exists(filePath()));
    EXPECT_FALSE(load(*m_queue, ownIdentity, 7).has_value());
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

// Owner-only whatever the umask and whatever the folder and an older file
// allowed before; the file is never open to others, not even while it is
// being written or as it takes the old one's place.
TEST_F(ConversationsCacheKeyring, FileAndFolderArePrivate)
{
    ASSERT_TRUE(QDir().mkpath(folderPath()));
    ASSERT_EQ(::chmod(QFile::encodeName(folderPath()).constData(), 0755), 0);
    putFileBytes("old");
    ASSERT_EQ(::chmod(QFile::encodeName(filePath()).constData(), 0644), 0);

    // Large enough to be written in many pieces, each one seen.
    ConversationsCacheFile large = snapshotFor(ownIdentity, 7);
    for (int i = 0; i < 2000; ++i)
        large.conversations.append(large.conversations.first());
    FolderWatch watch(folderPath());
    ASSERT_TRUE(watch.watching());
    const mode_t before = ::umask(0);
    large.store(*m_queue, true);
    ::umask(before);
    const QList<unsigned> seen = watch.stop();
    EXPECT_FALSE(seen.isEmpty());
    for (const unsigned mode : seen)
        EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(modeOf(folderPath()), 0700u);
    EXPECT_EQ(modeOf(filePath()), 0600u);
    EXPECT_EQ(load(*m_queue, ownIdentity, 7), large);

    // A folder made from nothing is private from the start too.
    QDir(folderPath()).removeRecursively();
    const mode_t again = ::umask(0);
    snapshotFor(ownIdentity, 7).store(*m_queue, true);
    ::umask(again);
    EXPECT_EQ(modeOf(folderPath()), 0700u);
    EXPECT_EQ(modeOf(filePath()), 0600u);
}

// A write that fails says so on the console and leaves the file it would
// have replaced whole.
TEST_F(ConversationsCacheKeyring, AFailedWriteKeepsThePreviousFile)
{
    const ConversationsCacheFile kept = snapshotFor(ownIdentity, 7);
    kept.store(*m_queue, true);
    // Where the temporary file would go, something that is not a file.
    ASSERT_TRUE(QDir().mkpath(filePath() + u".tmp/busy"_s));

    testing::internal::CaptureStdout();
    snapshotFor(ownIdentity, 7, u" perdido"_s).store(*m_queue, true);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("[WA] Caché local: no se pudo guardar — "), std::string::npos) << console;
    EXPECT_EQ(load(*m_queue, ownIdentity, 7), kept);
    QDir(filePath() + u".tmp"_s).removeRecursively();
}

// Every keychain call of the cache runs on its queue, never on the thread
// that asks; the work runs in the order it was queued.
TEST(ConversationsCacheQueue, WorksInOrderOffTheCallingThread)
{
    MemorySecretStore store;
    const QString service = KeychainManager::service();
    ASSERT_TRUE(store.set(service, KeychainManager::rawValue(Key::sipUsername), u"1001"_s).has_value());
    QMutex lock;
    QList<QThread *> threads;
    store.setCallHook([&](MemorySecretStore::Operation, const QString &, const QString &) {
        QMutexLocker locked(&lock);
        threads.append(QThread::currentThread());
    });
    KeychainManager keychain(store);
    ConversationsCacheQueue queue(keychain, {applicationIdentifier});
    QDir(folderPath()).removeRecursively();

    const QString identity = u"||1001"_s;
    EXPECT_EQ(QCoro::waitFor(queue.currentIdentityAsync()), identity);
    snapshotFor(identity, 1, u" uno"_s).store(queue, false);
    snapshotFor(identity, 1, u" dos"_s).store(queue, false);
    queue.removeCache(false);
    const ConversationsCacheFile last = snapshotFor(identity, 1, u" tres"_s);
    ConversationsCacheFile changing = last;
    changing.store(queue, false);
    // The queued copy does not follow later changes.
    changing.conversations.clear();
    changing.messages.clear();
    EXPECT_EQ(load(queue, identity, 1), last);

    QMutexLocker locked(&lock);
    ASSERT_FALSE(threads.isEmpty());
    for (QThread *thread : threads)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
    EXPECT_GE(store.calls(MemorySecretStore::Operation::remove), 1);
}

// Demo mode keeps the keychain in memory: the cache neither writes a file
// nobody could open after a restart nor deletes the real one.
TEST(ConversationsCacheQueue, DemoKeychainNeitherWritesNorDeletes)
{
    MemorySecretStore store;
    KeychainManager keychain(store);
    ConversationsCacheQueue queue(keychain, {applicationIdentifier});
    QDir(folderPath()).removeRecursively();
    const QString identity = u"||1001"_s;
    snapshotFor(identity, 1).store(queue, true);
    ASSERT_TRUE(QFileInfo::exists(filePath()));
    const QByteArray written = fileBytes();

    keychain.useMemoryOnly({{Key::sipUsername, u"demo"_s}});
    snapshotFor(identity, 1, u" demo"_s).store(queue, true);
    EXPECT_TRUE(fileBytes() == written) << "the file changed";
    EXPECT_FALSE(load(queue, identity, 1).has_value());
    EXPECT_TRUE(fileBytes() == written) << "the file changed";

    KeychainManager back(store);
    ConversationsCacheQueue again(back, {applicationIdentifier});
    EXPECT_EQ(load(again, identity, 1), snapshotFor(identity, 1));
}
