#pragma once

#include "operator/views/cards/ExtensionDetailInspector.h"
#include "operator/views/panel/OperatorPanelDialogs.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "operator/views/panel/PanelConnection.h"
#include "operator/views/tray/IncomingTray.h"
#include "operator/views/tray/OperatorParkedStrip.h"

#include <QPointer>
#include <QWidget>

class EmptyStateView;
class FavoritesStrip;
class LoadingView;
class LiveTicker;
class OperatorConsole;
class PulseDriver;
class OperatorLayoutStore;
class OperatorService;
class PillButton;
class QStackedWidget;
class RemoteImages;
class WallboardView;

// "Centralita": the live panel of the tenant's extensions. Above the panel
// area sit the toolbar, the filter bar, the connection banner, the incoming
// tray, the parked strip and (switchboard) the favourites strip; beside it
// the inspector of the selected extension. While shown it keeps the panel
// poll fast. It holds only passing view state: lasting changes go through
// the layout store or the console.
class OperatorPanelView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        // The cards' shared clock and ringing pulse.
        LiveTicker *ticker = nullptr;
        PulseDriver *pulse = nullptr;
        IncomingTrayView::Services tray;
        ParkedStrip::Services strip;
        // The inspector's avatar pictures; null: initials only.
        RemoteImages *images = nullptr;
        static Services of(OperatorConsole &console, LiveTicker &ticker, PulseDriver &pulse, RemoteImages &images);
    };

    // What the panel area shows, the first whose condition holds.
    enum class AreaState { connecting, emptyOrFailure, reception, noMatch, sections };

    explicit OperatorPanelView(Services services, QWidget *parent = nullptr);
    ~OperatorPanelView() override;

    AreaState areaState() const { return m_state; }
    const PanelConnection &connection() const;
    // "Ninguna extensión con «ana», estado «Libres»." from the console's filters.
    static QString noMatchMessage(const OperatorConsole &console);

    // ---- parts (tests look at them) ----
    QWidget *headerBlock() const { return m_headerBlock; }
    FavoritesStrip *favoritesStrip() const { return m_favorites; }
    bool favoritesStripShown() const;
    QWidget *currentArea() const;
    PanelCardGrid *cardGrid() const { return m_grid; }
    WallboardView *wallboard() const { return m_wall; }
    LoadingView *loadingView() const { return m_loading; }
    EmptyStateView *emptyView() const { return m_empty; }
    PillButton *retryButton() const { return m_retry; }
    EmptyStateView *noMatchView() const { return m_noMatch; }
    PillButton *clearFiltersButton() const { return m_clearFilters; }
    ExtensionDetailInspector *inspector() const { return m_inspector; }
    PanelTextDialog *newGroupDialog() const { return m_newGroupDialog; }
    PanelTextDialog *noteDialog() const { return m_noteDialog; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void passFocusToArea();
    void refresh();
    void refreshNoMatch();
    void refreshInspector();
    void syncNewGroupDialog();
    void syncNoteDialog();
    void showTipsIfNeeded();
    QString ownNumber() const;

    Services m_s;
    PanelConnectionWatch *m_watch;
    AreaState m_state = AreaState::connecting;
    QWidget *m_headerBlock = nullptr;
    QWidget *m_favoritesBlock = nullptr;
    FavoritesStrip *m_favorites = nullptr;
    QStackedWidget *m_area = nullptr;
    LoadingView *m_loading = nullptr;
    QWidget *m_emptyPage = nullptr;
    EmptyStateView *m_empty = nullptr;
    PillButton *m_retry = nullptr;
    QWidget *m_noMatchPage = nullptr;
    EmptyStateView *m_noMatch = nullptr;
    PillButton *m_clearFilters = nullptr;
    PanelCardGrid *m_grid = nullptr;
    WallboardView *m_wall = nullptr;
    QWidget *m_inspectorDivider = nullptr;
    QPointer<ExtensionDetailInspector> m_inspector;
    QPointer<PanelTextDialog> m_newGroupDialog;
    QPointer<PanelTextDialog> m_noteDialog;
    std::optional<QString> m_noteDialogFor;
    bool m_retrying = false;
    // A panel built while the view was off screen, shown when it comes back.
    bool m_panelStale = false;
};
