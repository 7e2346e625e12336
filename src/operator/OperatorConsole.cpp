#include "operator/OperatorConsole.h"

#include "operator/PaletteModel.h"

#include <QTimer>

OperatorConsole &OperatorConsole::shared()
{
    static OperatorConsole *instance = new OperatorConsole();
    return *instance;
}

OperatorConsole::OperatorConsole(QObject *parent) : QObject(parent) {}

namespace {

template<typename T, typename Signal>
void publish(OperatorConsole *console, T &member, const T &value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT (console->*changed)();
}

} // namespace

void OperatorConsole::setCurrentSection(std::optional<SidebarItem> item)
{
    publish(this, m_currentSection, item, &OperatorConsole::currentSectionChanged);
}

void OperatorConsole::setPalette(std::optional<PaletteMode> mode)
{
    if (mode != PaletteMode::transfer)
        m_paletteSource.reset();
    publish(this, m_palette, mode, &OperatorConsole::paletteChanged);
}

PaletteModel *OperatorConsole::activePalette() const
{
    return m_activePalette.data();
}

void OperatorConsole::setActivePalette(PaletteModel *model)
{
    m_activePalette = model;
}

void OperatorConsole::openTransferPalette(const PaletteTransferSource &source)
{
    const bool changed = m_palette != PaletteMode::transfer || m_paletteSource != source;
    m_paletteSource = source;
    m_palette = PaletteMode::transfer;
    if (changed)
        Q_EMIT paletteChanged();
}

void OperatorConsole::setShowShortcuts(bool show)
{
    publish(this, m_showShortcuts, show, &OperatorConsole::showShortcutsChanged);
}

void OperatorConsole::setQueueDetail(const std::optional<QString> &number)
{
    publish(this, m_queueDetail, number, &OperatorConsole::queueDetailChanged);
}

void OperatorConsole::setTvMode(bool on)
{
    publish(this, m_tvMode, on, &OperatorConsole::tvModeChanged);
}

void OperatorConsole::setCallBarExpanded(bool expanded)
{
    publish(this, m_callBarExpanded, expanded, &OperatorConsole::callBarExpandedChanged);
}

void OperatorConsole::setDtmfPadOpen(bool open)
{
    publish(this, m_dtmfPadOpen, open, &OperatorConsole::dtmfPadOpenChanged);
}

void OperatorConsole::installKeyMonitor()
{
    m_keyMonitorInstalled = true;
}

void OperatorConsole::showDialer()
{
    setDtmfPadOpen(false);
    if (m_presentWindow)
        m_presentWindow();
    Q_EMIT sectionRequest(SidebarItem::calls);
    // The calls screen is built by then, so its number field can take focus.
    QTimer::singleShot(80, this, [this] { Q_EMIT dialRequest(); });
}
