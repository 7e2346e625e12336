#pragma once

#include "model/OperatorEnums.h"
#include "operator/ConsoleKeyPress.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorService.h"
#include "operator/OwnCall.h"
#include "operator/PaletteRecords.h"
#include "operator/PanelData.h"
#include "ui/SidebarItem.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ActivityLogManager;
class Clock;
class Notices;
class OperatorLayoutStore;
class PanelSearchModel;
class PanelStore;
class SIPManager;
class ShellNavigation;
struct OperatorExtensionDTO;
struct ParkedCall;

// The command palette's modes. A transfer palette carries its source (see
// OperatorConsole::paletteSource()).
enum class PaletteMode { general, transfer };

// The keys the console hands to the palette on screen.
class PaletteKeys {
public:
    virtual ~PaletteKeys() = default;
    virtual void move(int by) = 0;
    virtual void toggleActionFocus() = 0;
    virtual void activate(bool alternate) = 0;
};

// The operator console's state hub: filters, overlays, requests between
// views, the built panel, the call actions with their notices, the own call
// and the keyboard rules. Main thread only.
class OperatorConsole final : public QObject {
    Q_OBJECT

public:
    // Everything the console talks to; a null member is the shared one.
    struct Collaborators {
        OperatorService *service = nullptr;
        OperatorLayoutStore *layoutStore = nullptr;
        Notices *notices = nullptr;
        ActivityLogManager *log = nullptr;
        Clock *clock = nullptr;
        ShellNavigation *navigation = nullptr;
        // The softphone; empty or returning null: none.
        std::function<SIPManager *()> sip;
        std::function<bool()> isProvisioned;
        std::function<bool()> operatorEnabled;
        std::function<bool()> demoActive;
        // The address-book name of a number.
        std::function<std::optional<QString>(const QString &)> contactName;
    };

    static OperatorConsole &shared();
    // A console of its own, wired to the shared services only when it acts
    // (screens' tests); it builds no panel.
    explicit OperatorConsole(QObject *parent = nullptr);
    // A console following `c.service` and `c.layoutStore` (built at once).
    explicit OperatorConsole(Collaborators c, QObject *parent = nullptr);
    ~OperatorConsole() override;

    OperatorService &service() const;
    OperatorLayoutStore &layoutStore() const;
    PanelStore &panelStore() const { return *m_panelStore; }
    PanelSearchModel &search() const { return *m_search; }
    // The shell's navigation the console asks for tabs, overlays and window hooks.
    ShellNavigation &navigation() const;

    // ---- state ----
    PresenceFilter presenceFilter() const { return m_presenceFilter; }
    void setPresenceFilter(PresenceFilter filter);
    const std::optional<QString> &departmentFilter() const { return m_departmentFilter; }
    void setDepartmentFilter(const std::optional<QString> &department);
    // The settled search text the panel is built with (180 ms after typing stops).
    const QString &query() const { return m_query; }
    const std::optional<QString> &selectedNumber() const { return m_selectedNumber; }
    void setSelectedNumber(const std::optional<QString> &number);

    // The open command palette, if any.
    std::optional<PaletteMode> palette() const { return m_palette; }
    void setPalette(std::optional<PaletteMode> mode);
    const std::optional<PaletteTransferSource> &paletteSource() const { return m_paletteSource; }
    void openTransferPalette(const PaletteTransferSource &source);
    // "general", "transfer-own" or "transfer-<call id>": a new key means a fresh palette.
    std::optional<QString> paletteIdentityKey() const;
    // The palette on screen registers its keys here while shown.
    void setActivePalette(QObject *model, PaletteKeys *keys);
    // The open palette registered above; null while none is shown.
    QObject *activePalette() const { return m_activePalette; }

    bool showShortcuts() const { return m_showShortcuts; }
    void setShowShortcuts(bool show);
    bool showTips() const { return m_showTips; }
    void setShowTips(bool show);
    bool tvMode() const { return m_tvMode; }
    void setTvMode(bool on);
    const std::optional<QString> &noteTarget() const { return m_noteTarget; }
    void setNoteTarget(const std::optional<QString> &number);
    const std::optional<QString> &newGroupTarget() const { return m_newGroupTarget; }
    void setNewGroupTarget(const std::optional<QString> &number);
    const std::optional<QString> &queueDetail() const { return m_queueDetail; }
    void setQueueDetail(const std::optional<QString> &number);
    bool callBarExpanded() const { return m_callBarExpanded; }
    void setCallBarExpanded(bool expanded);
    bool dtmfPadOpen() const { return m_dtmfPadOpen; }
    void setDtmfPadOpen(bool open);
    const QString &dtmfSent() const { return m_dtmfSent; }
    // A tone the keypad sent: shown with the others since it opened.
    void appendDtmfSent(const QString &key) { setDtmfSent(m_dtmfSent + key); }
    void clearDtmfSent() { setDtmfSent(QString()); }
    bool showTransferSheet() const { return m_showTransferSheet; }
    void setShowTransferSheet(bool show);
    bool trayExpanded() const { return m_trayExpanded; }
    void setTrayExpanded(bool expanded);
    const std::optional<ConsultState> &demoConsult() const { return m_demoConsult; }
    const QMap<QString, QString> &callNotes() const { return m_callNotes; }
    void setCallNote(const QString &peerNumber, const QString &note);

    // The tab the main window shows; written only by the main window.
    std::optional<SidebarItem> currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<SidebarItem> item);

    bool hasActiveFilters() const;
    bool isOnPanel() const { return m_currentSection == SidebarItem::panel; }

    // ---- requests and modes ----
    void clearFilters();
    void setExperience(ConsoleExperience experience);
    void setTVMode(bool on, bool fullScreen);
    // Closes the call bar's tone pad, brings the main window forward, asks
    // for the calls tab and, a moment later, for the dial pad's number field.
    void showDialer();
    // False when the current tab has no search field.
    bool requestSearchFocus();
    void toggleDTMFPad();

    // Window hooks the application sets: bringing the main window forward,
    // whether it is shown, its full-screen state, and giving the keyboard
    // back to the window when a text field holds it.
    void setWindowPresenter(std::function<void()> present) { m_presentWindow = std::move(present); }
    void setWindowVisibleQuery(std::function<bool()> visible) { m_windowVisible = std::move(visible); }
    void setFullScreenHooks(std::function<bool()> isFullScreen, std::function<void(bool)> setFullScreen);
    void setFocusReleaser(std::function<void()> release) { m_releaseFocus = std::move(release); }
    void setSoftphone(std::function<SIPManager *()> sip) { m_c.sip = std::move(sip); }
    // The softphone the console drives; null when there is none.
    SIPManager *softphone() const { return sip(); }
    void setContactNames(std::function<std::optional<QString>(const QString &)> names) { m_c.contactName = std::move(names); }
    // The address-book name of a number, when one is known.
    std::optional<QString> contactName(const QString &number) const
    {
        return m_c.contactName ? m_c.contactName(number) : std::nullopt;
    }
    void setProvisioningQueries(std::function<bool()> provisioned, std::function<bool()> operatorEnabled);

    // ---- call actions ----
    QString label(const QString &forNumber) const;
    bool isOwnNumber(const QString &number) const;
    // Runs `action`; on success posts the success notice (with "Deshacer"
    // when `undo` is given). Failures were already reported by the service.
    void runAction(const QString &text, const QString &icon, std::function<void()> undo,
                   std::function<QCoro::Task<bool>()> action);
    void dial(const QString &number);
    void pickup(const QString &number);
    void hold(const LiveCall &call);
    void resume(const LiveCall &call);
    void hangup(const LiveCall &call);
    void park(const QString &callId, const QString &label);
    void reject(const QString &callId, const QString &label);
    void transfer(const QString &callId, const QString &to, bool attended);
    void monitor(const QString &number, SupervisorMode mode);
    void setDND(const QString &number, bool enabled);
    void retrieve(const ParkedCall &parked, const std::optional<QString> &to);
    bool retrieveParked(const QString &id, const std::optional<QString> &to);
    void hideFromPanel(const QString &number);
    void answerOldestRinging();
    // Action tasks still running (tests wait for them).
    int actionsInFlight() const { return m_actionsInFlight; }

    // ---- own call and consultation ----
    std::optional<OwnCall> ownCall() const;
    static bool isCurrentPBXCall(const LiveCall &call, PresenceState presence, const OperatorService::NumberIndex &index,
                                 const std::optional<QString> &lastEndedNumber,
                                 const std::optional<QDateTime> &lastEndedAt, const QDateTime &now);
    void transferOwnCall(const QString &to, bool attended);
    std::optional<ConsultState> consultState() const;
    void completeConsult();
    void cancelConsult();
    void hangUpOwnCall();
    void parkOwnCall();
    void openTransfer();
    void logCallNote(const OwnCall &call);
    DraggableCall dragPayload(const OwnCall &call) const;
    bool ownSIPCallIsRinging() const;
    bool ownSIPCallInProgress() const;

    // ---- keyboard ----
    // Installs the console's key monitor once per run (through the installer
    // the application sets); the monitor calls handleKey() for each press.
    void installKeyMonitor();
    void setKeyMonitorInstaller(std::function<void()> install) { m_installKeyMonitor = std::move(install); }
    bool keyMonitorInstalled() const { return m_keyMonitorInstalled; }
    // True when the console consumed the press.
    bool handleKey(const ConsoleKeyPress &press);
    bool dismissTopmost();
    void favoriteKey(int position, bool shift);

Q_SIGNALS:
    // Asks the main window to show that tab.
    void sectionRequest(SidebarItem item);
    // Asks the main window to show that section.
    void appSectionRequest(AppSection section);
    // Asks the screen of that tab to put the keyboard focus into its search field.
    void sectionSearchRequest(SidebarItem item);
    // Asks the dial pad to focus its number field.
    void dialRequest();
    // Asks the panel's search field to take the focus.
    void focusSearchRequest();
    // Asks the panel to scroll to that extension.
    void scrollRequest(const QString &number);

    void currentSectionChanged();
    void presenceFilterChanged();
    void departmentFilterChanged();
    void queryChanged();
    void selectedNumberChanged();
    void paletteChanged();
    void showShortcutsChanged();
    void showTipsChanged();
    void tvModeChanged();
    void noteTargetChanged();
    void newGroupTargetChanged();
    void queueDetailChanged();
    void callBarExpandedChanged();
    void dtmfPadOpenChanged();
    void dtmfSentChanged();
    void showTransferSheetChanged();
    void trayExpandedChanged();
    void demoConsultChanged();
    void callNotesChanged();

private:
    void buildPanel();
    void setQuery(const QString &query);
    void setDtmfSent(const QString &sent);
    void setDemoConsult(const std::optional<ConsultState> &consult);
    Notices &notices() const;
    ActivityLogManager &activityLog() const;
    Clock &clock() const;
    SIPManager *sip() const;
    bool provisioned() const;
    bool operatorEnabled() const;
    bool demoActive() const;
    void postNotice(const QString &text, int kind, const QString &icon);
    QCoro::Task<> runActionTask(QString text, QString icon, std::function<void()> undo,
                                std::function<QCoro::Task<bool>()> action);
    QCoro::Task<> pbxHangup(QString callId);

    Collaborators m_c;
    ShellNavigation *m_ownNavigation = nullptr;
    bool m_follows = false;
    PanelStore *m_panelStore;
    PanelSearchModel *m_search;
    std::optional<PanelBuilderInput> m_lastInput;
    PresenceFilter m_presenceFilter = PresenceFilter::all;
    std::optional<QString> m_departmentFilter;
    QString m_query;
    std::optional<QString> m_selectedNumber;
    std::optional<PaletteMode> m_palette;
    std::optional<PaletteTransferSource> m_paletteSource;
    QPointer<QObject> m_activePalette;
    PaletteKeys *m_paletteKeys = nullptr;
    bool m_showShortcuts = false;
    bool m_showTips = false;
    bool m_tvMode = false;
    std::optional<QString> m_noteTarget;
    std::optional<QString> m_newGroupTarget;
    std::optional<QString> m_queueDetail;
    bool m_callBarExpanded = false;
    bool m_dtmfPadOpen = false;
    QString m_dtmfSent;
    bool m_showTransferSheet = false;
    bool m_trayExpanded = false;
    std::optional<ConsultState> m_demoConsult;
    std::optional<SidebarItem> m_currentSection;
    QMap<QString, QString> m_callNotes;
    bool m_keyMonitorInstalled = false;
    int m_actionsInFlight = 0;
    class QTimer *m_searchDebounce = nullptr;
    std::function<void()> m_presentWindow;
    std::function<bool()> m_windowVisible;
    std::function<bool()> m_isFullScreen;
    std::function<void(bool)> m_setFullScreen;
    std::function<void()> m_releaseFocus;
    std::function<void()> m_installKeyMonitor;
};
