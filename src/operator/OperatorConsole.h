#pragma once

#include "model/OperatorEnums.h"
#include "operator/ConsoleKeyPress.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorService.h"
#include "operator/OwnCall.h"
#include "operator/OwnCallController.h"
#include "operator/PaletteRecords.h"
#include "operator/PanelData.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/ShellNavigation.h"
#include "ui/SidebarItem.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ActivityLogManager;
class Notices;
class OperatorLayoutStore;
class PanelSearchModel;
class PanelStore;
class SIPManager;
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

// The operator console's state: filters, the built panel, the palette, the
// console's own overlays, the call actions with their notices, the own call
// and the keyboard rules. What the whole window shares (tabs, requests for
// them, TV mode, the tone pad) is the shell's navigation. Main thread only.
class OperatorConsole final : public QObject {
    Q_OBJECT

public:
    // Everything the console talks to. The service and the layout store are
    // required; a path that needs another member left null fails loudly.
    struct Collaborators {
        OperatorService *service = nullptr;
        OperatorLayoutStore *layoutStore = nullptr;
        Notices *notices = nullptr;
        ActivityLogManager *log = nullptr;
        Clock *clock = nullptr;
        ShellNavigation *navigation = nullptr;
        // The softphone; empty or returning null: none.
        std::function<SIPManager *()> sip;
        // Empty: linked, with operator mode, demo off.
        std::function<bool()> isProvisioned;
        std::function<bool()> operatorEnabled;
        std::function<bool()> demoActive;
        // The address-book name of a number; empty: none known.
        std::function<std::optional<QString>(const QString &)> contactName;
    };

    // A console following `c.service` and `c.layoutStore` (built at once).
    explicit OperatorConsole(Collaborators c, QObject *parent = nullptr);
    ~OperatorConsole() override;

    OperatorService &service() const { return required(m_c.service, "OperatorConsole: operator service"); }
    OperatorLayoutStore &layoutStore() const { return required(m_c.layoutStore, "OperatorConsole: layout store"); }
    PanelStore &panelStore() const { return *m_panelStore; }
    PanelSearchModel &search() const { return *m_search; }
    // The shell's navigation the console asks for tabs, overlays and window hooks.
    ShellNavigation &navigation() const { return required(m_c.navigation, "OperatorConsole: shell navigation"); }
    // The operator's own call, its transfer and its tone pad.
    OwnCallController &ownCalls() const { return *m_ownCalls; }
    Notices &notices() const { return required(m_c.notices, "OperatorConsole: notices"); }
    ActivityLogManager &activityLog() const { return required(m_c.log, "OperatorConsole: activity log"); }
    Clock &clock() const { return required(m_c.clock, "OperatorConsole: clock"); }

    // ---- state ----
    PresenceFilter presenceFilter() const { return m_presenceFilter; }
    void setPresenceFilter(PresenceFilter filter);
    const std::optional<QString> &departmentFilter() const { return m_departmentFilter; }
    void setDepartmentFilter(const std::optional<QString> &department);
    // The settled search text the panel is built with (180 ms after typing stops).
    const QString &query() const { return m_query; }
    const std::optional<QString> &selectedNumber() const { return m_selectedNumber; }
    void setSelectedNumber(const std::optional<QString> &number);
    // Asks the panel to bring that extension into view (scrollRequest).
    void requestScroll(const QString &number);
    // Selects the extension and brings it into view: a card's detail, a
    // favourite or a wallboard tile clicked.
    void revealExtension(const QString &number);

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

    const std::optional<QString> &noteTarget() const { return m_noteTarget; }
    void setNoteTarget(const std::optional<QString> &number);
    const std::optional<QString> &newGroupTarget() const { return m_newGroupTarget; }
    void setNewGroupTarget(const std::optional<QString> &number);
    const std::optional<QString> &queueDetail() const { return m_queueDetail; }
    void setQueueDetail(const std::optional<QString> &number);
    bool trayExpanded() const { return m_trayExpanded; }
    void setTrayExpanded(bool expanded);

    bool hasActiveFilters() const;

    // ---- requests and modes ----
    void clearFilters();
    void setExperience(ConsoleExperience experience);
    void setTVMode(bool on, bool fullScreen);

    // The softphone the console drives; null when there is none.
    SIPManager *softphone() const { return sip(); }
    // The address-book name of a number, when one is known.
    std::optional<QString> contactName(const QString &number) const
    {
        return m_c.contactName ? m_c.contactName(number) : std::nullopt;
    }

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
    // Asks the panel to scroll to that extension.
    void scrollRequest(const QString &number);

    void presenceFilterChanged();
    void departmentFilterChanged();
    void queryChanged();
    void selectedNumberChanged();
    void paletteChanged();
    void noteTargetChanged();
    void newGroupTargetChanged();
    void queueDetailChanged();
    void trayExpandedChanged();

private:
    // It acts through the console's PBX actions and notices.
    friend class OwnCallController;

    void buildPanel();
    void setQuery(const QString &query);
    SIPManager *sip() const;
    bool provisioned() const;
    bool operatorEnabled() const;
    bool demoActive() const;
    void postNotice(const QString &text, int kind, const QString &icon);
    QCoro::Task<> runActionTask(QString text, QString icon, std::function<void()> undo,
                                std::function<QCoro::Task<bool>()> action);

    Collaborators m_c;
    PanelStore *m_panelStore;
    OwnCallController *m_ownCalls;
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
    std::optional<QString> m_noteTarget;
    std::optional<QString> m_newGroupTarget;
    std::optional<QString> m_queueDetail;
    bool m_trayExpanded = false;
    bool m_keyMonitorInstalled = false;
    int m_actionsInFlight = 0;
    class QTimer *m_searchDebounce = nullptr;
    std::function<void()> m_installKeyMonitor;
};
