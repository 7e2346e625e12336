#include "app/OperatorGlobalOverlays.h"

#include "app/OperatorTipsOverlay.h"
#include "app/ShortcutsSheet.h"
#include "operator/OperatorConsole.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "ui/ShellNavigation.h"

namespace {

// A layer may be closing from inside its own event handler (a click on the
// sheet's backdrop): it goes from view at once and is deleted afterwards.
template<typename T>
void drop(QPointer<T> &layer)
{
    if (!layer)
        return;
    layer->hide();
    layer->deleteLater();
    layer = nullptr;
}

} // namespace

OperatorGlobalOverlays::OperatorGlobalOverlays(OperatorConsole &console, QWidget *parent)
    : QWidget(parent), m_console(console)
{
    setObjectName(QStringLiteral("consoleOverlays"));
    for (auto signal : {&ShellNavigation::tvModeChanged, &ShellNavigation::showShortcutsChanged,
                        &ShellNavigation::showTipsChanged, &ShellNavigation::currentSectionChanged})
        connect(&console.navigation(), signal, this, &OperatorGlobalOverlays::sync);
    connect(&console, &OperatorConsole::paletteChanged, this, &OperatorGlobalOverlays::sync);
    sync();
}

void OperatorGlobalOverlays::setWallboardFactory(LayerFactory make)
{
    m_makeWallboard = std::move(make);
    drop(m_wallboard);
    sync();
}

void OperatorGlobalOverlays::setPaletteFactory(LayerFactory make)
{
    m_makePalette = std::move(make);
    drop(m_palette);
    m_paletteKey.reset();
    sync();
}

void OperatorGlobalOverlays::setCallBarLayout(CallBarLayout *layout)
{
    if (m_callBar)
        disconnect(m_callBar, nullptr, this, nullptr);
    m_callBar = layout;
    if (layout)
        connect(layout, &CallBarLayout::heightChanged, this, &OperatorGlobalOverlays::bottomInsetChanged);
    Q_EMIT bottomInsetChanged();
}

int OperatorGlobalOverlays::bottomInset() const
{
    return m_callBar ? m_callBar->height() : 0;
}

bool OperatorGlobalOverlays::hasLayers() const
{
    return m_wallboard || m_palette || m_sheet || m_tips;
}

void OperatorGlobalOverlays::sync()
{
    const bool before = hasLayers();
    if (!before) {
        QWidget *focus = window()->focusWidget();
        m_focusBefore = focus && !isAncestorOf(focus) ? focus : nullptr;
    }
    // Wallboard.
    if (m_console.navigation().tvMode() && !m_wallboard && m_makeWallboard)
        m_wallboard = m_makeWallboard(this);
    else if (!m_console.navigation().tvMode())
        drop(m_wallboard);
    // Palette: a new identity gets a fresh palette, the same one keeps its state.
    const std::optional<QString> key = m_console.paletteIdentityKey();
    if (key != m_paletteKey) {
        drop(m_palette);
        m_paletteKey = key;
        if (key && m_makePalette)
            m_palette = m_makePalette(this);
    }
    // Shortcuts sheet.
    if (m_console.navigation().showShortcuts() && !m_sheet) {
        m_sheet = new ShortcutsSheet(this);
        connect(m_sheet, &ShortcutsSheet::closeRequested, this, [this] { m_console.navigation().setShowShortcuts(false); });
    } else if (!m_console.navigation().showShortcuts()) {
        drop(m_sheet);
    }
    // The tips belong to the panel.
    const bool tips = m_console.navigation().showTips() && m_console.navigation().isOnPanel();
    if (tips && !m_tips)
        m_tips = new OperatorTipsOverlay(m_console, this);
    else if (!tips)
        drop(m_tips);

    // Bottom to top: wallboard, tips, palette, sheet.
    for (QWidget *layer : {m_wallboard.data(), static_cast<QWidget *>(m_tips.data()), m_palette.data(),
                           static_cast<QWidget *>(m_sheet.data())}) {
        if (layer) {
            layer->show();
            layer->raise();
        }
    }
    place();
    setVisible(hasLayers());
    if (m_tips && !m_sheet && !m_palette)
        m_tips->setFocus(Qt::OtherFocusReason);
    if (before && !hasLayers()) {
        // The control the keys came from may have gone meanwhile (the call
        // bar's, with the call it handed on).
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT keysLeft();
    }
    if (before != hasLayers() || hasLayers())
        Q_EMIT layersChanged();
}

void OperatorGlobalOverlays::place()
{
    for (QWidget *layer : {m_wallboard.data(), static_cast<QWidget *>(m_tips.data()), m_palette.data(),
                           static_cast<QWidget *>(m_sheet.data())}) {
        if (layer)
            layer->setGeometry(rect());
    }
}

void OperatorGlobalOverlays::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
