/*
 * Wires up a message list with its view model and services, then hands messages straight to the
 * view model. The constructor makes the store, the attachment service and the API client; open()
 * makes the view model and the list that refers to it, so `services`, `status` and the records of
 * files() have to be set before that call. Links the list wants opened and file names it offers
 * for saving are collected in `opened` and `offeredNames`. Teardown runs the other way: the list
 * goes first, running work is waited for, then the view model goes.
 */
#pragma once

// One chat's message list over a real view model and attachment service
// (in demo mode, answered by a small store of files), with a chat loaded by
// hand: no network is needed to show what the list does with its rows.

#include "support/EventWaits.h"

#include "api/APIClient.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/data/DemoAttachmentStore.h"
#include "chat/views/WAChatScreenServices.h"
#include "chat/views/messages/WAMessageList.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/UnreadCountManager.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace msgtest {

// The files of the simulated backend, by attachment id.
class FileStore final : public DemoAttachmentStore {
public:
    QList<ChatAttachment> records;
    QHash<qint64, QByteArray> bytes;

    // Both arguments are ignored: the fixture has a single conversation, so a request gets all of
    // `records`.
    QList<ChatAttachment> listAttachments(qint64, std::optional<qint64>) override { return records; }
    std::optional<QByteArray> storedAttachmentData(qint64 id) override
    {
        // An id without bytes gives nullopt rather than an empty array, so a record can be listed
        // while its file is absent.
        const auto it = bytes.constFind(id);
        return it == bytes.cend() ? std::nullopt : std::optional(*it);
    }
    QByteArray uploadAttachment(qint64, const QByteArray &, const QString &, const QString &,
                                const std::optional<QString> &, const QString &) override
    {
        // An upload leaves no trace: `records` and `bytes` stay as they were and the answer is an
        // empty array.
        return {};
    }
};

inline QByteArray picture(QColor colour, QSize size = {640, 480})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(colour.darker(140));
    p.setPen(Qt::NoPen);
    // The darker ellipse fills the middle half each way, at 640 by 480 from (160, 120) and 320 by
    // 240 in size. The border keeps `colour` itself, so a check for it must sample there.
    p.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A message of the chat, local time `day` days ago at `hhmm`.
inline ConversationMessage message(qint64 id, bool outgoing, const QString &text, int daysAgo = 0,
                                   QTime at = QTime(10, 0))
{
    ConversationMessage m;
    m.id = id;
    m.conversationId = 7;
    m.direction = outgoing ? MessageDirection::outbound : MessageDirection::inbound;
    m.senderType = outgoing ? QStringLiteral("operator") : QStringLiteral("customer");
    m.senderName = outgoing ? std::optional(QStringLiteral("Lucía Ferrer")) : std::nullopt;
    m.content = text;
    // Counted back from the day of the run, so 0 comes out as today and 1 as yesterday whenever
    // the tests run.
    m.createdAt = QDateTime(QDate::currentDate().addDays(-daysAgo), at);
    if (outgoing)
        m.deliveryStatus = MessageDeliveryStatus::read;
    return m;
}

class MessageListTest : public ::testing::Test {
protected:
    MessageListTest()
    {
        WAInboxStore::Collaborators w;
        w.prefs = &m_prefs;
        w.unread = &m_unread;
        w.clock = &m_clock;
        m_store = std::make_unique<WAInboxStore>(w);
        ChatAttachmentsService::Collaborators a;
        // In demo mode the service reads from m_files; the API client below has the mode off, so
        // its requests do go out, and fail.
        a.demoActive = [] { return true; };
        a.demoStore = &m_files;
        a.demoUploadDelay = std::chrono::milliseconds(0);
        a.log = &m_log;
        a.clock = &m_clock;
        m_attachments = std::make_unique<ChatAttachmentsService>(a);
        services.attachments = m_attachments.get();
        services.clock = &m_clock;
        // A backend that is never there: the first load fails at once.
        APIClient::Config c;
        c.baseURL = [] { return QStringLiteral("https://127.0.0.1:9"); };
        c.demoActive = [] { return false; };
        c.timeout = std::chrono::milliseconds(3000);
        c.clock = &m_clock;
        m_api = std::make_unique<APIClient>(c);
    }

    ~MessageListTest() override
    {
        m_list.reset();
        if (m_vm)
            eventwaits::runUntil([this] { return m_vm->deliveriesInFlight() == 0; });
        // Work still under way uses the service, the API client and the view model, so it has to
        // end while they exist.
        eventwaits::runUntil([this] { return m_attachments->inFlight() == 0 && m_api->requestsInFlight() == 0; });
        m_vm.reset();
    }

    // The chat with its first load over (failed: nothing came) and then `messages`.
    void open(const QList<ConversationMessage> &messages, qint64 unread = 0,
              ConversationChannel channel = ConversationChannel::whatsapp, QSize size = {720, 640})
    {
        Conversation c;
        c.id = 7;
        c.channel = channel;
        c.contactName = QStringLiteral("Marta Ruiz");
        c.contactPhone = QStringLiteral("+34600111222");
        c.operatorId = 1;
        c.unreadCount = unread;
        c.status = status;
        WAChatViewModel::Collaborators w;
        w.store = m_store.get();
        w.api = m_api.get();
        w.attachments = m_attachments.get();
        w.clock = &m_clock;
        w.currentUser = [] {
            User u;
            u.id = 1;
            u.name = QStringLiteral("Lucía Ferrer");
            return std::optional(u);
        };
        w.log = &m_log;
        m_vm = std::make_unique<WAChatViewModel>(c, w);
        // Waited for to its end, so that the failed load cannot finish later, on top of the
        // messages merged by hand.
        QCoro::waitFor(m_vm->loadInitial());
        services.backendURL = [] { return QUrl(QStringLiteral("https://acme.example.com")); };
        m_list = std::make_unique<WAMessageList>(*m_vm, services);
        // Returning true reports the link as opened, without starting a program on the machine.
        m_list->setDesktopOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        m_list->setSavePathChooser([this](const QString &suggested) {
            offeredNames.append(suggested);
            return savePath;
        });
        // Sized and shown before the messages come, so the first scroll works with the real
        // height.
        m_list->resize(size);
        m_list->show();
        m_vm->mergeFetched(messages);
        m_vm->updateFirstUnread();
        if (!m_files.records.isEmpty())
            QCoro::waitFor(m_vm->refreshAttachments());
        // An empty chat has nothing to scroll to, hence the second condition; without it the wait
        // could run to its limit.
        eventwaits::runUntil([this] { return m_list->didInitialScroll() || m_vm->messages().isEmpty(); });
        QCoreApplication::processEvents();
    }

    WAMessageList &list() { return *m_list; }
    // The chat closes: its list goes, whatever it was doing.
    void closeList() { m_list.reset(); }
    WAChatViewModel &vm() { return *m_vm; }
    FileStore &files() { return m_files; }
    // Whether the activity log holds a line under "CHAT" that contains `part`.
    bool logged(const QString &part) const
    {
        for (const LogEntry &e : m_log.entries()) {
            if (e.source == QStringLiteral("CHAT") && e.message.contains(part))
                return true;
        }
        return false;
    }

    WAChatScreenServices services;
    ConversationStatus status = ConversationStatus::active;
    QList<QUrl> opened;
    QStringList offeredNames;
    QString savePath;

private:
    // No chat marks of another test.
    struct FreshSettings {
        // Members are built in the order they are declared, so the settings are empty before
        // m_prefs exists.
        FreshSettings() { QSettings().clear(); }
    } m_freshSettings;
    // Today, held still: the messages are dated from the current day.
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    // Destroyed in reverse order, the owning pointers below go before the clock, log, preferences
    // and files they were given.
    ActivityLogManager m_log{ActivityLogManager::defaultLogFilePath(), m_clock};
    MemorySecretStore m_secrets;
    KeychainManager m_keychain{m_secrets};
    WAChatPrefs m_prefs{m_keychain};
    UnreadCountManager m_unread;
    FileStore m_files;
    std::unique_ptr<WAInboxStore> m_store;
    std::unique_ptr<ChatAttachmentsService> m_attachments;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<WAChatViewModel> m_vm;
    std::unique_ptr<WAMessageList> m_list;
};

} // namespace msgtest
