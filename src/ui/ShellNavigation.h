#pragma once

#include "ui/SidebarItem.h"

#include <QObject>

#include <functional>
#include <optional>

// The window-wide state and requests every screen may use: which tab the
// main window shows, requests for another tab or section, for a screen's
// search field or the dial pad, and the flags that decide what stands over
// the window (TV mode, the call bar's expansion, the tone pad, the shortcut
// sheet, the tips). The main window answers the requests and lends its
// window hooks. Main thread only.
class ShellNavigation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool tvMode READ tvMode NOTIFY tvModeChanged)
    Q_PROPERTY(bool callBarExpanded READ callBarExpanded NOTIFY callBarExpandedChanged)
    Q_PROPERTY(bool dtmfPadOpen READ dtmfPadOpen NOTIFY dtmfPadOpenChanged)
    Q_PROPERTY(bool showShortcuts READ showShortcuts NOTIFY showShortcutsChanged)
    Q_PROPERTY(bool showTips READ showTips NOTIFY showTipsChanged)

public:
    explicit ShellNavigation(QObject *parent = nullptr);

    // The tab the main window shows; written only by the main window.
    std::optional<SidebarItem> currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<SidebarItem> item);
    bool isOnPanel() const { return m_currentSection == SidebarItem::panel; }

    bool tvMode() const { return m_tvMode; }
    void setTvMode(bool on);
    bool callBarExpanded() const { return m_callBarExpanded; }
    void setCallBarExpanded(bool expanded);
    bool dtmfPadOpen() const { return m_dtmfPadOpen; }
    void setDtmfPadOpen(bool open);
    bool showShortcuts() const { return m_showShortcuts; }
    void setShowShortcuts(bool show);
    bool showTips() const { return m_showTips; }
    void setShowTips(bool show);

    // Asks the main window for a tab or a section.
    void requestSection(SidebarItem item);
    void requestAppSection(AppSection section);
    // Closes the tone pad, brings the main window forward, asks for the calls
    // tab and, a moment later, for the dial pad's number field.
    void showDialer();
    // Asks the current tab's screen to focus its search field; false when
    // the tab has none.
    bool requestSearchFocus();

    // Window hooks the main window lends: bringing it forward, whether it is
    // shown, its full-screen state, and taking the keyboard from a text field.
    void setWindowPresenter(std::function<void()> present) { m_presentWindow = std::move(present); }
    void setWindowVisibleQuery(std::function<bool()> visible) { m_windowVisible = std::move(visible); }
    void setFullScreenHooks(std::function<bool()> isFullScreen, std::function<void(bool)> setFullScreen);
    void setFocusReleaser(std::function<void()> release) { m_releaseFocus = std::move(release); }
    void presentWindow();
    // Puts the window in or out of full screen when it is not already.
    void setFullScreen(bool on);
    void releaseFocus();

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
    void tvModeChanged();
    void callBarExpandedChanged();
    void dtmfPadOpenChanged();
    void showShortcutsChanged();
    void showTipsChanged();

private:
    std::optional<SidebarItem> m_currentSection;
    bool m_tvMode = false;
    bool m_callBarExpanded = false;
    bool m_dtmfPadOpen = false;
    bool m_showShortcuts = false;
    bool m_showTips = false;
    std::function<void()> m_presentWindow;
    std::function<bool()> m_windowVisible;
    std::function<bool()> m_isFullScreen;
    std::function<void(bool)> m_setFullScreen;
    std::function<void()> m_releaseFocus;
};
