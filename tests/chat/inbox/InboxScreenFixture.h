/*
 * Drives the real inbox view against a simulated server, so tests can click, type and read rows
 * without a live backend. SetUp builds the attachments service, optionally loads the inbox, then
 * fills a services struct whose callbacks record what the screen asks for. A test calls screen()
 * before the row, menu or choose helpers, since they dereference the view it creates. TearDown
 * destroys the view first, then lets outstanding requests finish before the rest goes.
 */
#pragma once

// The inbox screen over the seeded demo inbox, served by the backend
// stand-in (InboxFixture), with the screen services it is handed: a chat
// made for each conversation it opens, the contact names of the test, the
// calls it places.

#include "chat/InboxFixture.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/views/WAChatScreenServices.h"
#include "chat/views/inbox/WAChatRow.h"
#include "chat/views/inbox/WAInboxList.h"
#include "chat/views/inbox/WAInboxView.h"
#include "ui/views/KitSupport.h"

#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace inboxscreen {

using namespace Qt::Literals::StringLiterals;

class InboxScreenTest : public inboxtest::InboxTest {
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        ui::setAnimationsEnabled(false);
        // A list width saved in the settings outlives a test and would change the layout of the
        // next one.
        QSettings().remove(WAInboxView::listWidthKey());
        ChatAttachmentsService::Collaborators ac;
        ac.token = [this] { return std::optional(m_token); };
        ac.baseURL = [this] { return m_server.baseURL(); };
        ac.demoActive = [] { return false; };
        ac.tls = m_server.sslConfiguration();
        ac.clock = &m_clock;
        ac.log = &m_log;
        m_attachments = std::make_unique<ChatAttachmentsService>(std::move(ac));
        // A derived fixture that clears the flag in its constructor can add conversations first
        // and then call startAndLoad itself.
        if (m_loadAtStart)
            startAndLoad();
        clearMarks();

        m_services.store = &store();
        m_services.prefs = &m_prefs;
        m_services.attachments = m_attachments.get();
        m_services.clock = &m_clock;
        m_services.makeChat = [this](const Conversation &conversation) {
            m_madeChats.append(conversation.id);
            WAChatViewModel::Collaborators w;
            w.store = &store();
            w.api = m_api.get();
            w.attachments = m_attachments.get();
            w.clock = &m_clock;
            w.currentUser = [this] { return m_user; };
            w.log = &m_log;
            return std::make_unique<WAChatViewModel>(conversation, w);
        };
        // A conversation without a phone, or a phone not in m_names, yields an optional holding an
        // empty string, not nullopt.
        m_services.contactName = [this](const Conversation &c) -> std::optional<QString> {
            return c.contactPhone ? m_names.value(*c.contactPhone, QString()) : QString();
        };
        m_services.placeCall = [this](const QString &number, const std::optional<QString> &name) {
            m_calls.append({number, name.value_or(QString())});
        };
    }

    void TearDown() override
    {
        m_view.reset();
        // The marks live in the settings: the next test starts without them.
        clearMarks();
        // Held replies are released first, because a request still waiting would keep the counts
        // below from reaching zero.
        m_server.sim().releaseHeld();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_attachments->inFlight() == 0; }));
        InboxTest::TearDown();
        m_attachments.reset();
    }

    void clearMarks()
    {
        // The loop walks a copy because togglePin changes the pinned ids. Only ids already pinned
        // are visited, so each toggle unpins.
        for (qint64 id : QList<qint64>(m_prefs.pinned()))
            m_prefs.togglePin(id);
        for (qint64 id : QSet<qint64>(m_prefs.muted()))
            m_prefs.toggleMute(id);
        for (qint64 id : QSet<qint64>(m_prefs.markedUnread()))
            m_prefs.clearUnreadMark(id);
    }

    // The returned reference lasts until the next screen() call or TearDown.
    WAInboxView &screen(QSize size = {1100, 720})
    {
        m_view = std::make_unique<WAInboxView>(m_services);
        m_view->resize(size);
        m_view->show();
        m_view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        return *m_view;
    }

    QList<qint64> listedIds() const
    {
        QList<qint64> out;
        for (const WAChatRowData &r : m_view->list()->listModel()->rows())
            out.append(r.conversation.id);
        return out;
    }
    const WAChatRowData *row(qint64 id) const
    {
        const auto *model = m_view->list()->listModel();
        return model->rowAt(model->rowOf(id));
    }
    // Each refresh with the closed lists asks for WhatsApp's first.
    int closedRefreshes()
    {
        int n = 0;
        for (const auto &r : listRequests()) {
            // The comparison adds 0 or 1. Counting just the WhatsApp request makes a refresh that
            // asks for several channels count once.
            n += inboxtest::listKind(r) == inboxtest::ListKind::closed
                && QUrlQuery(r.url).queryItemValue(u"channel"_s) == u"whatsapp"_s;
        }
        return n;
    }
    // Runs the refresh with closed lists the screen started, to its end.
    bool closedLoaded(int before)
    {
        // Take the count before the action that starts the refresh: with 1 before, the wait needs
        // a second one, so an earlier refresh can't satisfy it. The second wait covers requests
        // still running once the store has stopped loading.
        return eventwaits::runUntil([&] { return closedRefreshes() > before && !store().isLoading(); })
            && eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; });
    }
    QAction *menuEntry(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    QStringList menuTexts(QMenu *menu)
    {
        QStringList out;
        // Separators become a dash, so one list comparison checks entries, order and grouping.
        for (QAction *a : menu->actions())
            out.append(a->isSeparator() ? u"—"_s : a->text());
        return out;
    }
    void choose(const Conversation &c, const QString &entry)
    {
        // The menu also has the view as parent; deleting it here detaches it, so it isn't deleted
        // twice.
        std::unique_ptr<QMenu> menu(m_view->rowMenu(c, m_view.get()));
        QAction *a = menuEntry(menu.get(), entry);
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_NE(a, nullptr) << entry.toStdString();
        a->trigger();
    }

    bool m_loadAtStart = true;
    std::unique_ptr<ChatAttachmentsService> m_attachments;
    WAChatScreenServices m_services;
    std::unique_ptr<WAInboxView> m_view;
    QList<qint64> m_madeChats;
    QList<QPair<QString, QString>> m_calls;
};

} // namespace inboxscreen
