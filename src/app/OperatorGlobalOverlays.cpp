#include "app/OperatorGlobalOverlays.h"

#include "app/OperatorTipsOverlay.h"
#include "app/ShortcutsSheet.h"
#include "operator/OperatorConsole.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "ui/ShellNavigation.h"
#include "ui/views/KitSupport.h"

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

void OperatorGlobalOverlays::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    sync();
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
    const ShellNavigation &nav = m_console.navigation();
    const bool tvMode = m_active && nav.tvMode();
    const bool showShortcuts = m_active && nav.showShortcuts();
    // Wallboard.
    if (tvMode && !m_wallboard && m_makeWallboard)
        m_wallboard = m_makeWallboard(this);
    else if (!tvMode)
        drop(m_wallboard);
    // Palette: a new identity gets a fresh palette, the same one keeps its state.
    const std::optional<QString> key = m_active ? m_console.paletteIdentityKey() : std::nullopt;
    if (key != m_paletteKey) {
        drop(m_palette);
        m_paletteKey = key;
        if (key && m_makePalette)
            m_palette = m_makePalette(this);
    }
    // Shortcuts sheet: it comes and goes with a short fade; a sheet on its
    // way out takes no keys or clicks.
    if (showShortcuts && !m_sheet) {
        m_sheet = new ShortcutsSheet(this);
        connect(m_sheet, &ShortcutsSheet::closeRequested, this, [this] { m_console.navigation().setShowShortcuts(false); });
        m_sheet->setGeometry(rect());
        m_sheet->show();
        ui::fadeIn(m_sheet, fadeMs, QEasingCurve::OutCubic);
    } else if (!showShortcuts && m_sheet) {
        QPointer<ShortcutsSheet> leaving = m_sheet;
        m_sheet = nullptr;
        if (QWidget *focus = window()->focusWidget(); focus && leaving->isAncestorOf(focus))
            focus->clearFocus();
        m_leaving.append(leaving.data());
        ui::fadeOut(leaving, fadeMs, QEasingCurve::OutCubic, [this, leaving] {
            m_leaving.removeAll(nullptr);
            if (!leaving)
                return;
            m_leaving.removeAll(leaving.data());
            leaving->hide();
            leaving->deleteLater();
            setVisible(hasLayers() || !m_leaving.isEmpty());
        });
    }
    // The tips belong to the panel.
    const bool tips = m_active && nav.showTips() && nav.isOnPanel();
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
    // Layers on their way out keep the host on screen, letting clicks through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !hasLayers());
    setVisible(hasLayers() || !m_leaving.isEmpty());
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
    for (const QPointer<QWidget> &layer : std::as_const(m_leaving)) {
        if (layer)
            layer->setGeometry(rect());
    }
}

void OperatorGlobalOverlays::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
