#pragma once

#include "operator/PaletteRecords.h"
#include "ui/SidebarItem.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The command palette's modes. The transfer palette's source comes with the
// palette itself.
enum class PaletteMode { general, transfer };

class PaletteModel;

// The operator console's state hub. Main thread only.
class OperatorConsole final : public QObject {
    Q_OBJECT

public:
    static OperatorConsole &shared();
    explicit OperatorConsole(QObject *parent = nullptr);

    // The tab the main window shows; written only by the main window.
    std::optional<SidebarItem> currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<SidebarItem> item);

    // The open command palette, if any.
    std::optional<PaletteMode> palette() const { return m_palette; }
    void setPalette(std::optional<PaletteMode> mode);
    // The call the transfer palette moves (absent: the own call); kept only
    // while the palette is open in the transfer mode.
    const std::optional<PaletteTransferSource> &paletteTransferSource() const { return m_paletteSource; }
    // Opens the palette in the transfer mode for that call.
    void openTransferPalette(const PaletteTransferSource &source);
    // The open palette's model, for the key monitor; null while none is shown.
    PaletteModel *activePalette() const;
    void setActivePalette(PaletteModel *model);
    bool showShortcuts() const { return m_showShortcuts; }
    void setShowShortcuts(bool show);
    bool tvMode() const { return m_tvMode; }
    void setTvMode(bool on);
    bool callBarExpanded() const { return m_callBarExpanded; }
    void setCallBarExpanded(bool expanded);
    bool dtmfPadOpen() const { return m_dtmfPadOpen; }
    void setDtmfPadOpen(bool open);

    // The queue (its number) whose detail panel the queues screen shows.
    const std::optional<QString> &queueDetail() const { return m_queueDetail; }
    void setQueueDetail(const std::optional<QString> &number);

    // Installs the console's key monitor once per run.
    void installKeyMonitor();
    bool keyMonitorInstalled() const { return m_keyMonitorInstalled; }

    // Closes the call bar's tone pad, brings the main window forward, asks
    // for the calls tab and, a moment later, for the dial pad's number field.
    void showDialer();
    // How showDialer() brings the main window forward; set by the entry.
    void setWindowPresenter(std::function<void()> present) { m_presentWindow = std::move(present); }

Q_SIGNALS:
    // Asks the main window to show that tab.
    void sectionRequest(SidebarItem item);
    // Asks the main window to show that section.
    void appSectionRequest(AppSection section);
    // Asks the screen of that tab to put the keyboard focus into its search field.
    void sectionSearchRequest(SidebarItem item);
    // Asks the dial pad to focus its number field.
    void dialRequest();

    void currentSectionChanged();
    void paletteChanged();
    void showShortcutsChanged();
    void tvModeChanged();
    void callBarExpandedChanged();
    void dtmfPadOpenChanged();
    void queueDetailChanged();

private:
    std::optional<SidebarItem> m_currentSection;
    std::optional<PaletteMode> m_palette;
    std::optional<PaletteTransferSource> m_paletteSource;
    QPointer<PaletteModel> m_activePalette;
    bool m_showShortcuts = false;
    bool m_tvMode = false;
    bool m_callBarExpanded = false;
    bool m_dtmfPadOpen = false;
    std::optional<QString> m_queueDetail;
    bool m_keyMonitorInstalled = false;
    std::function<void()> m_presentWindow;
};
