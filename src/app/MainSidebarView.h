#pragma once

#include "app/MainTopBar.h"
#include "ui/MainNavigation.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityLogManager;
class CallBarLayout;
class CallBarView;
class CallerNames;
class Clock;
class DNDManager;
class LineStatusCard;
class LiveTicker;
class OperatorConsole;
class PaletteContacts;
class PulseDriver;
class SectionCommands;
class ShellNavigation;
class DTMFPadHost;
class Notices;
class ProvisioningManager;
class SIPManager;
class SilentRingManager;
class OwnExtension;
class QLabel;
class QSplitter;
class QStackedWidget;
class SidebarSplitter;
class QVBoxLayout;
class UnreadBadge;
class UnreadCountManager;
class OperatorSidebarModel;
class WAInboxStore;
class WAIntegration;

// A tab's screen that shows the last call error itself (the dial pad) sets
// this property to true.
inline constexpr const char *kShowsCallErrorsProperty = "showsCallErrors";

// What the signed-in window reads and drives; the application hands in its
// services (mainWindowContext()), tests their own. The members without a
// "null:" note are required.
struct MainWindowContext {
    ProvisioningManager *provisioning = nullptr;
    SIPManager *sip = nullptr;            // null: line shown as disconnected
    SilentRingManager *silent = nullptr;  // null: no silent row
    OwnExtension *own = nullptr;          // null: "—"
    UnreadCountManager *unread = nullptr;
    OperatorSidebarModel *operatorSidebar = nullptr;
    OperatorConsole *console = nullptr;
    ShellNavigation *navigation = nullptr;
    ActivityLogManager *log = nullptr;
    DNDManager *dnd = nullptr;
    CallerNames *names = nullptr;
    CallBarLayout *callBarLayout = nullptr;
    PaletteContacts *paletteContacts = nullptr;
    SectionCommands *sectionCommands = nullptr;
    LiveTicker *ticker = nullptr;
    PulseDriver *pulse = nullptr;
    MainOperatorHooks hooks;
    std::function<bool()> demoActive;
    std::function<std::optional<QString>()> screenshotSection;
    // Screen of a tab; empty or returning null gives the placeholder.
    std::function<QWidget *(SidebarItem, QWidget *parent)> screenFactory;
    // Places the demo call of the "call" screenshot mode.
    std::function<void()> placeDemoCall;
    // Run when the signed-in window is shown.
    std::function<void()> checkAuth;
    // The notices shown over the window.
    Notices *notices = nullptr;
    // The chat inbox: its open requests and banners; null: none.
    WAInboxStore *inbox = nullptr;
    // The application's one clock.
    Clock *clock = nullptr;
};

class AppServices;
// The application's window context: its services, its screens.
MainWindowContext mainWindowContext(AppServices &services);

// One row of the sidebar: icon, title and the section's badges.
class SectionRow final : public QAbstractButton {
    Q_OBJECT

public:
    SectionRow(AppSection section, QWidget *parent = nullptr);
    AppSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setBadges(const QList<QPair<int, QColor>> &badges, const QString &summary);
    QList<UnreadBadge *> badges() const { return m_badges; }
    QString summary() const { return m_summary; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    AppSection m_section;
    bool m_selected = false;
    bool m_hovering = false;
    QString m_summary;
    QList<UnreadBadge *> m_badges;
    // What the badges show, to leave them alone when a recount is unchanged.
    std::optional<QList<QPair<int, QColor>>> m_shown;
    QWidget *m_badgeBox = nullptr;
};

// The signed-in window: sections on the left, the selected tab's screen on
// the right under the top bar.
class MainSidebarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSidebarMinWidth = 200;
    static constexpr int kSidebarIdealWidth = 220;
    static constexpr int kSidebarMaxWidth = 260;

    explicit MainSidebarView(MainWindowContext context, QWidget *parent = nullptr);
    ~MainSidebarView() override;

    MainNavigation &navigation() { return *m_nav; }
    MainTopBar *topBar() const { return m_topBar; }
    QList<SectionRow *> sectionRows() const;
    SectionRow *row(AppSection section) const;
    QWidget *currentScreen() const;
    CallBarView *callBar() const { return m_callBar; }
    DTMFPadHost *dtmfPadHost() const { return m_dtmfHost; }
    bool operatorChipVisible() const;
    QString statusText() const;
    LineStatusCard *statusCard() const { return m_card; }
    QSplitter *splitter() const;
    QWidget *sidebarColumn() const;
    WAIntegration *chatIntegration() const { return m_chatIntegration; }
    // Whether the screen on display shows call errors itself (the dial pad
    // does); then the engine posts no notice for them.
    bool showsCallErrorsInline() const;
    // The keys to the screen on display (the panel hands them to its cards).
    void focusScreen();

    // Texts of the sidebar badges.
    static QString sectionSummary(AppSection section, int ringing, int queueAlerts, int chatsPending, int voiceUnread);
    static std::optional<TabBadge> topBarBadge(SidebarItem item, int parked, int queueWaiting);

    void applyDemoScreenshot();

Q_SIGNALS:
    void screenChanged(std::optional<SidebarItem> item);

protected:
    void showEvent(QShowEvent *event) override;
    // An Escape no control used takes the keys back to the screen's list.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildSidebar();
    void rebuildRows();
    void refreshRows();
    void followSwitchboardCounters();
    void refreshDND();
    void refreshStatusCard();
    void showSelection();
    QWidget *screenFor(SidebarItem item);

    MainWindowContext m_c;
    UnreadCountManager *m_unread = nullptr;
    OperatorSidebarModel *m_operatorSidebar = nullptr;
    MainNavigation *m_nav = nullptr;
    SidebarSplitter *m_splitter = nullptr;
    QMetaObject::Connection m_subtitleLink;
    MainTopBar *m_topBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QHash<int, QPointer<QWidget>> m_screens;
    QVBoxLayout *m_rowBox = nullptr;
    QList<SectionRow *> m_rows;
    QLabel *m_chip = nullptr;
    LineStatusCard *m_card = nullptr;
    CallBarView *m_callBar = nullptr;
    DTMFPadHost *m_dtmfHost = nullptr;
    WAIntegration *m_chatIntegration = nullptr;
};
