/*
 * Extends the inbox fixture with an attachments service, an image loader and one chat view model
 * at a time, all working against the same simulated server and test clock. SetUp builds the two
 * services and then loads the inbox; a test next asks for a chat or for the bundle of screen
 * services, and reads back the recorded requests and calls. TearDown lets pending work finish
 * before it destroys what that work uses. The free functions show a window, press keys, find
 * children and decode request bodies.
 */
#pragma once

// The chat's sheets over the real inbox and chat against the backend
// stand-in (InboxFixture), with the screen services they are handed, and
// the pictures they leave for review.

#include "../InboxFixture.h"

#include "support/EventWaits.h"
#include "support/Pictures.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/views/WAChatScreenServices.h"
#include "ui/RemoteImages.h"
#include "ui/views/KitSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace sheetstest {

inline const QString picturesFolder = QStringLiteral("chat-sheets");

// Shows a top-level widget as the user would get it.
inline void present(QWidget &w)
{
    w.show();
    w.activateWindow();
    // Sets the active window inside Qt itself, so keyboard focus does not hang on the window
    // manager granting the request above. The events are then processed so that the window has
    // handled them on return.
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

inline void pressKey(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(target, Qt::Key(key), mods);
}

// A visible button found by its object name under `root`.
template <typename T = QAbstractButton>
T *child(QWidget &root, const QString &name)
{
    // Searches all descendants by type and object name, and gives null when none matches, so check
    // the result before using it.
    return root.findChild<T *>(name);
}

inline QJsonObject jsonBody(const BackendSim::RecordedRequest &request)
{
    // A body that is not JSON, or whose top level is an array, gives an empty object; a check for
    // a missing key cannot tell these cases apart.
    return QJsonDocument::fromJson(request.body).object();
}

class SheetsTest : public inboxtest::InboxTest {
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        ui::setAnimationsEnabled(false);
        ChatAttachmentsService::Collaborators c;
        // The token and base URL are read from the fixture at each call, so a test that changes
        // m_token later changes what the service is given.
        c.token = [this] { return std::optional(m_token); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        c.clock = &m_clock;
        c.log = &m_log;
        c.demoStore = &demo::installSimulatedBackends();
        m_attachments = std::make_unique<ChatAttachmentsService>(std::move(c));
        RemoteImages::Options o;
        o.tls = m_server.sslConfiguration();
        o.clock = &m_clock;
        m_images = std::make_unique<RemoteImages>(m_network, o);
        startAndLoad();
    }

    void TearDown() override
    {
        if (m_vm) {
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_vm->deliveriesInFlight() == 0; }));
            m_vm->deactivate();
        }
        // Answers still held back are let go first; otherwise the count of requests in flight
        // could not reach zero and the wait below would run out.
        m_server.sim().releaseHeld();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0 && !store().isLoading(); }));
        // The view model was handed raw pointers to the store, the API and the attachments
        // service, so it goes while they are all still alive.
        m_vm.reset();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_attachments->inFlight() == 0; }));
        InboxTest::TearDown();
    }

    // The chat of a conversation, as the conversation view holds it.
    WAChatViewModel &chat(qint64 id, bool activate = false)
    {
        std::optional<Conversation> c = store().conversation(id);
        EXPECT_TRUE(c.has_value()) << "conversation " << id;
        // An unknown id records a failure but does not stop the test, so a default conversation
        // stands in to keep the returned reference valid.
        return chatOf(c.value_or(Conversation{}), activate);
    }
    // Replaces the current chat, so a reference from an earlier call dangles after the next one
    // and after TearDown.
    WAChatViewModel &chatOf(const Conversation &c, bool activate = false)
    {
        if (m_vm) {
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_vm->deliveriesInFlight() == 0; }));
            m_vm->deactivate();
        }
        WAChatViewModel::Collaborators w;
        w.store = &store();
        w.api = m_api.get();
        w.attachments = m_attachments.get();
        w.clock = &m_clock;
        w.currentUser = [this] { return m_user; };
        w.notifications = m_chat.get();
        w.contactName = [this](const Conversation &conv) { return contactNameFor(conv); };
        // The new view model is built before the assignment destroys the old one, so both exist
        // for a moment; the old one was deactivated above for that reason.
        m_vm = std::make_unique<WAChatViewModel>(c, w);
        if (activate) {
            QSignalSpy loaded(m_vm.get(), &WAChatViewModel::initialLoadFinished);
            m_vm->activate();
            // The wait counts only signals that arrive after it starts, so it relies on the load
            // ending after activate() has returned. The limit is ten seconds.
            EXPECT_TRUE(loaded.wait(10'000));
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        }
        return *m_vm;
    }

    std::optional<QString> contactNameFor(const Conversation &conv) const
    {
        const auto it = m_addressBook.constFind(conv.id);
        // No entry gives nullopt, while an entry with an empty name gives an optional holding an
        // empty string.
        return it == m_addressBook.cend() ? std::nullopt : std::optional(*it);
    }

    // Returned by value, but its pointers and functions lead back into the fixture, so no screen
    // may keep it beyond the test.
    WAChatScreenServices services()
    {
        WAChatScreenServices s;
        s.store = &store();
        s.prefs = &m_prefs;
        s.images = m_images.get();
        s.attachments = m_attachments.get();
        s.clock = &m_clock;
        s.contactName = [this](const Conversation &conv) { return contactNameFor(conv); };
        s.placeCall = [this](const QString &number, const std::optional<QString> &name) {
            // No call is placed, only noted. A missing name is stored as an empty string, so the
            // record does not tell the two apart.
            m_calls.append({number, name.value_or(QString())});
        };
        s.backendURL = [this] { return QUrl(m_server.baseURL()); };
        return s;
    }

    QList<BackendSim::RecordedRequest> requestsTo(const QString &route)
    {
        QList<BackendSim::RecordedRequest> out;
        for (const auto &r : m_server.sim().requests()) {
            // The route must match exactly. The result holds copies in recorded order and does not
            // grow with later requests.
            if (r.route == route)
                out.append(r);
        }
        return out;
    }

    // Every request on its way has its answer, and the store's cycle ended.
    bool quiet()
    {
        // Returns false on a timeout instead of failing the test, so callers must check it.
        // Attachment transfers have their own counter and are not covered.
        return eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0 && !store().isLoading(); });
    }

    std::unique_ptr<ChatAttachmentsService> m_attachments;
    // Declared before the image loader that uses it, so it is destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<RemoteImages> m_images;
    std::unique_ptr<WAChatViewModel> m_vm;
    QHash<qint64, QString> m_addressBook;
    QList<QPair<QString, QString>> m_calls;
};

} // namespace sheetstest
