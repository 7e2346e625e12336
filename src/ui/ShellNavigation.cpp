/*
 * Holds the shared window state and turns requests from the screens into signals. The setters all
 * go through publish, which stores a changed value and then emits its signal. The window is
 * reached through function hooks, each tested before it is called, so requests made before the
 * hooks are set do no harm.
 */
#include "ui/ShellNavigation.h"

#include <QTimer>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds dialFocusDelay{80};

template<typename T, typename Signal>
void publish(ShellNavigation *nav, T &member, const T &value, Signal changed)
{
    // An equal value emits nothing, which keeps two sides that follow each other from looping. The
    // member is written before the signal, so a slot that reads it sees the new value.
    if (member == value)
        return;
    member = value;
    Q_EMIT (nav->*changed)();
}

} // namespace

ShellNavigation::ShellNavigation(QObject *parent) : QObject(parent) {}

void ShellNavigation::setCurrentSection(std::optional<SidebarItem> item)
{
    publish(this, m_currentSection, item, &ShellNavigation::currentSectionChanged);
}

void ShellNavigation::setTvMode(bool on)
{
    publish(this, m_tvMode, on, &ShellNavigation::tvModeChanged);
}

void ShellNavigation::setCallBarExpanded(bool expanded)
{
    publish(this, m_callBarExpanded, expanded, &ShellNavigation::callBarExpandedChanged);
}

void ShellNavigation::setDtmfPadOpen(bool open)
{
    publish(this, m_dtmfPadOpen, open, &ShellNavigation::dtmfPadOpenChanged);
}

void ShellNavigation::setShowShortcuts(bool show)
{
    publish(this, m_showShortcuts, show, &ShellNavigation::showShortcutsChanged);
}

void ShellNavigation::setShowTips(bool show)
{
    publish(this, m_showTips, show, &ShellNavigation::showTipsChanged);
}

void ShellNavigation::requestSection(SidebarItem item)
{
    Q_EMIT sectionRequest(item);
}

void ShellNavigation::requestAppSection(AppSection section)
{
    Q_EMIT appSectionRequest(section);
}

void ShellNavigation::showDialer()
{
    setDtmfPadOpen(false);
    // Without a visibility hook the window counts as hidden and is presented.
    if (!(m_windowVisible && m_windowVisible()))
        presentWindow();
    Q_EMIT sectionRequest(SidebarItem::calls);
    // The calls screen is built by then, so its number field can take focus.
    QTimer::singleShot(dialFocusDelay, this, [this] { Q_EMIT dialRequest(); });
}

bool ShellNavigation::requestSearchFocus()
{
    if (!m_currentSection)
        return false;
    SidebarItem s = *m_currentSection;
    // The history tab has its search on the calls screen, so the request goes out for calls.
    // Parked, queues and settings return false. True means only that the signal was emitted.
    if (s == SidebarItem::history)
        s = SidebarItem::calls;
    if (s != SidebarItem::panel && s != SidebarItem::whatsapp && s != SidebarItem::calls && s != SidebarItem::contacts
        && s != SidebarItem::activityLog)
        return false;
    Q_EMIT sectionSearchRequest(s);
    return true;
}

void ShellNavigation::setFullScreenHooks(std::function<bool()> isFullScreen, std::function<void(bool)> setFullScreen)
{
    m_isFullScreen = std::move(isFullScreen);
    m_setFullScreen = std::move(setFullScreen);
}

void ShellNavigation::presentWindow()
{
    if (m_presentWindow)
        m_presentWindow();
}

void ShellNavigation::setFullScreen(bool on)
{
    // Both hooks are needed: the current state is compared first so that the window isn't switched
    // to what it already is.
    if (m_isFullScreen && m_setFullScreen && m_isFullScreen() != on)
        m_setFullScreen(on);
}

void ShellNavigation::releaseFocus()
{
    if (m_releaseFocus)
        m_releaseFocus();
}
