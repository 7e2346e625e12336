/*
 * Gives each test a fresh pane and takes it down only when its work has ended. SetUp builds the
 * attachment service on the server, clock and log of the inbox fixture; open() then puts a view,
 * fed by services(), in a window that owns it. The services are raw pointers and callbacks into
 * the fixture, so the window has to go before what they point at. Tests act on the pane, wait with
 * settled() and read what the server received through count() and lastBody().
 */
#pragma once

// One chat's pane over the inbox store and its chat view model, against the
// backend stand-in over HTTPS answered by the simulated conversation backend.

#include "../InboxFixture.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/views/WAChatScreenServices.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/voice/WAVoiceRecorder.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace convtest {

using namespace Qt::Literals::StringLiterals;

// The query belongs to the route, so the simulated backend's requests can be told apart by action
// although they share one script.
inline QString actionRoute(const char *action)
{
    return u"/api/conversations.php?action="_s + QLatin1String(action);
}

// A menu's entries as a user reads them: "—" for a divider, "▸ title" for a
// submenu, a disabled entry in brackets.
inline QStringList entries(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions()) {
        // The order of the tests decides: a submenu that is disabled still reads as "▸ title",
        // without brackets.
        if (a->isSeparator())
            out.append(u"—"_s);
        else if (a->menu())
            out.append(u"▸ "_s + a->text());
        else if (!a->isEnabled())
            out.append(u"["_s + a->text() + u"]"_s);
        else
            out.append(a->text());
    }
    return out;
}

// Takes the plain text, without the marks entries() adds, and returns the first match or nullptr.
// The action belongs to the menu and must not outlive it.
inline QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text || (a->menu() && a->menu()->title() == text))
            return a;
    }
    return nullptr;
}

// A customer's message carrying one stored attachment, the chat's newest;
// returns the attachment's id.
inline qint64 addCustomersAttachment(qint64 conversation, const QString &kind, const QString &mime,
                                     const QString &name, const QByteArray &bytes)
{
    WADemoData &inbox = demo::installSimulatedBackends().inbox();
    // Held until the return, so another holder of the lock sees the message and its attachment
    // together or not at all.
    std::lock_guard guard(inbox.lock());
    WADemoData::Msg m;
    // Message and attachment draw from one counter: with nextId at 500 the message becomes 501 and
    // the attachment 502.
    m.id = ++inbox.nextId;
    m.conv = conversation;
    m.direction = u"inbound"_s;
    m.sender = u"customer"_s;
    // Any kind but audio travels as a document message, while the attachment keeps the kind it was
    // given.
    m.type = kind == u"audio"_s ? u"audio"_s : u"document"_s;
    m.at = QDateTime::currentDateTime().addSecs(-60);
    m.mediaType = mime;
    inbox.messages[conversation].append(m);
    WADemoData::Att a;
    a.id = ++inbox.nextId;
    a.conv = conversation;
    a.messageId = m.id;
    a.direction = u"inbound"_s;
    a.kind = kind;
    a.mime = mime;
    a.name = name;
    a.data = bytes;
    a.status = u"stored"_s;
    inbox.attachmentList.append(a);
    return a.id;
}

class ConversationTest : public inboxtest::InboxTest {
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        ChatAttachmentsService::Collaborators c;
        // The token and the address are read at each call, so a change made by a test reaches a
        // service already built.
        c.token = [this] { return std::optional(m_token); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        c.clock = &m_clock;
        c.log = &m_log;
        c.demoStore = &demo::installSimulatedBackends();
        m_attachments = std::make_unique<ChatAttachmentsService>(std::move(c));
        startAndLoad();
        // A recorder as the application gives each pane; nothing records unless pressed.
        m_makeRecorder = [this] {
            WAVoiceRecorder::Options options;
            options.callActive = [] { return false; };
            options.folder = m_recordings.path();
            options.log = &m_log;
            return std::make_unique<WAVoiceRecorder>(options);
        };
    }

    void TearDown() override
    {
        // A test may have let the pane go already, and then there are no deliveries to ask about.
        if (m_view) {
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_view->vm().deliveriesInFlight() == 0; }));
        }
        m_server.sim().releaseHeld();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        // Closing the window destroys the pane, which may itself start requests; the same wait
        // therefore stands on both sides of it.
        m_window.reset();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_attachments->inFlight() == 0; }));
        // The switch is global to the process, so it is put back for the tests that follow.
        ui::setAnimationsEnabled(true);
        InboxTest::TearDown();
    }

    WAChatScreenServices services()
    {
        WAChatScreenServices s;
        s.store = &store();
        s.prefs = &m_prefs;
        s.attachments = m_attachments.get();
        s.clock = &m_clock;
        s.makeChat = [this](const Conversation &conversation) {
            WAChatViewModel::Collaborators w;
            w.store = &store();
            w.api = m_api.get();
            w.attachments = m_attachments.get();
            w.clock = &m_clock;
            w.currentUser = [this] { return m_user; };
            w.notifications = m_chat.get();
            w.log = &m_log;
            return std::make_unique<WAChatViewModel>(conversation, w);
        };
        if (m_makeRecorder)
            s.makeRecorder = m_makeRecorder;
        // Copied when the pane is built: a test that wants a player sets m_playback before open().
        s.playback = m_playback;
        // Each call is kept as "number · name", and with an empty end when the contact has no
        // name.
        s.placeCall = [this](const QString &number, const std::optional<QString> &name) {
            m_calls.append(number + u" · "_s + name.value_or(QString()));
        };
        return s;
    }

    // The pane of a conversation of the store, or of `changed`, in a window
    // of `size`; shown (and so activated and loaded) unless told otherwise.
    WhatsAppConversationView &open(const Conversation &conversation, bool show = true, QSize size = {820, 620})
    {
        // The old pane goes before the new one is built. It was the window's child, so m_view
        // dangles from here until it is cleared on the next line.
        m_window.reset();
        m_view = nullptr;
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new WhatsAppConversationView(conversation, 0, services(), m_window.get());
        layout->addWidget(m_view);
        // Kept before the replacement below, so that a test can put the pane's own picker back.
        m_desktopFileChooser = m_view->fileChooser();
        if (!m_realFileDialog) {
            // Answers within the call itself, so m_chosenFiles must be filled before the pane
            // asks; an empty list stands for a cancelled picker.
            m_view->setFileChooser([this](const WhatsAppConversationView::FileRequest &request,
                                          std::function<void(const QList<QUrl> &)> done) {
                m_fileRequests.append(request);
                done(m_chosenFiles);
            });
        }
        if (show) {
            // Watching starts before the window is shown, as the load may finish during show();
            // the count is looked at first, or wait() would sit out its ten seconds for a second
            // signal.
            QSignalSpy loaded(&m_view->vm(), &WAChatViewModel::initialLoadFinished);
            m_window->show();
            QApplication::setActiveWindow(m_window.get());
            EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10'000));
            // The window check that follows the first load.
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
            // Where the inbox puts the focus when it shows a chat.
            m_view->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
        }
        return *m_view;
    }
    WhatsAppConversationView &open(qint64 id, bool show = true, QSize size = {820, 620})
    {
        std::optional<Conversation> c = store().conversation(id);
        EXPECT_TRUE(c.has_value()) << "conversation " << id;
        // An unknown id has failed the test by now; an empty conversation stands in so that
        // nothing reads a missing value.
        return open(c.value_or(Conversation{}), show, size);
    }

    int count(const char *action) { return m_server.sim().requestCount(actionRoute(action)); }
    QJsonObject lastBody(const char *action)
    {
        // Each match overwrites the one before, so the newest request wins; with no match the
        // object stays empty.
        QJsonObject body;
        for (const auto &r : m_server.sim().requests()) {
            if (r.route == actionRoute(action))
                body = QJsonDocument::fromJson(r.body).object();
        }
        return body;
    }
    // True once requests, deliveries and downloads are all at zero in the same check, false if the
    // wait gives up.
    bool settled()
    {
        return eventwaits::runUntil([this] {
            return m_api->requestsInFlight() == 0 && (!m_view || m_view->vm().deliveriesInFlight() == 0)
                && m_attachments->inFlight() == 0;
        });
    }

    // Declared ahead of the window, so even without TearDown the window and its pane would be
    // destroyed first.
    std::unique_ptr<ChatAttachmentsService> m_attachments;
    std::unique_ptr<QWidget> m_window;
    WhatsAppConversationView *m_view = nullptr;
    QTemporaryDir m_recordings;
    std::function<std::unique_ptr<WAVoiceRecorder>()> m_makeRecorder;
    // Voice notes show in the list only with a player; not owned.
    WAAudioPlayback *m_playback = nullptr;
    QList<WhatsAppConversationView::FileRequest> m_fileRequests;
    // The pane's own picker, the desktop's file dialog.
    WhatsAppConversationView::FileChooser m_desktopFileChooser;
    QList<QUrl> m_chosenFiles;
    // The pane asks the desktop's file dialog, as the application does.
    bool m_realFileDialog = false;
    QStringList m_calls;
};

} // namespace convtest
