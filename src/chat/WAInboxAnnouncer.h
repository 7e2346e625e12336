#pragma once

#include "chat/WAInboxRecords.h"
#include "model/Contact.h"
#include "model/Conversation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class LauncherEntry;
class UnreadCountManager;
class WAChatPrefs;
class WANotifications;

// What the inbox tells the user about its rows, main thread only: new
// messages (an in-app banner while another tab is in front of the active
// application, up to three desktop notifications while it is in the
// background, nothing while the inbox is in front), the unread and pending
// counters of the sidebar, and the launcher badge. Muted chats are never
// announced nor counted.
class WAInboxAnnouncer final : public QObject {
    Q_OBJECT

public:
    // A path that needs a member left null fails loudly, except where said.
    struct Collaborators {
        // Fetches the tenant's contacts for the names.
        APIClient *api = nullptr;
        WAChatPrefs *prefs = nullptr;
        // Null: no sidebar counters.
        UnreadCountManager *unread = nullptr;
        // Null: nothing is posted.
        WANotifications *notifications = nullptr;
        // Null: no launcher badge.
        LauncherEntry *launcher = nullptr;
        // A contact's name for a customer's number; empty: none.
        std::function<std::optional<QString>(const QString &phone)> contactName{};
        // Hands the tenant's phonebook to the names; empty: not fetched.
        std::function<QCoro::Task<>(QList<Contact>)> refreshContacts{};
        // The short sound of a banner; empty: silent.
        std::function<void()> playBannerSound{};
    };

    static constexpr int notificationsPerPublish = 3;

    explicit WAInboxAnnouncer(Collaborators collaborators, QObject *parent = nullptr);
    ~WAInboxAnnouncer() override;

    const std::optional<WABanner> &banner() const { return m_banner; }
    // The screens take the banner away when it has been seen.
    void clearBanner();
    // The launcher's label: none at 0, the count up to 99, "99+" above.
    const std::optional<QString> &badgeLabel() const { return m_badgeLabel; }
    static std::optional<QString> badgeLabelFor(int pending);

    // Announces the rows of `current` that are new or whose unread count
    // grew since `previous`, as the application and the inbox are seen.
    void announce(const QList<Conversation> &previous, const QList<Conversation> &current, bool appActive,
                  bool inboxInFront);
    // Hands the tenant's contacts to the names, then says the names changed.
    QCoro::Task<> refreshContactNames();
    // Open, unread and not muted.
    int unreadChatCount(const QList<Conversation> &rows) const;
    // Not muted, not voice, and waiting, or active and unread.
    int pendingChatCount(const QList<Conversation> &rows) const;
    // The sidebar's counters and the launcher follow the rows.
    void updateBadge(const QList<Conversation> &rows, int voiceUnread);
    // The conversation's desktop notification goes (it was read).
    void withdraw(qint64 conversationId);
    // Every chat notification goes.
    void withdrawAll();
    // The banner goes.
    void reset();

Q_SIGNALS:
    void bannerChanged();
    void badgeLabelChanged();
    // The contacts' names changed: rows that show them redraw.
    void namesChanged();

private:
    APIClient &api() const;
    WAChatPrefs &prefs() const;
    void setBanner(std::optional<WABanner> banner);
    QString announcedName(const Conversation &conversation) const;

    Collaborators m_with;
    std::optional<WABanner> m_banner;
    std::optional<QString> m_badgeLabel;
};
