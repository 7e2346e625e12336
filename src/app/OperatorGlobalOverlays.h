#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/OperatorTipsOverlay.h"
#include "app/ShortcutsSheet.h"

class CallBarLayout;
class OperatorConsole;

// The console's window-wide layers over the main window's content, bottom to
// top: the TV wallboard, the command palette and the shortcuts sheet, each
// shown while the console says so (and the tips card while it is asked for
// on the panel). With no layer it hides, letting every click through.
//
// The wallboard and the palette are views of their own screens; until they
// are set here the layers stay empty.
class OperatorGlobalOverlays final : public QWidget {
    Q_OBJECT

public:
    using LayerFactory = std::function<QWidget *(QWidget *parent)>;

    explicit OperatorGlobalOverlays(OperatorConsole &console, QWidget *parent = nullptr);

    // The wallboard view for TV mode.
    void setWallboardFactory(LayerFactory make);
    // The palette view for the console's current palette mode; a new one is
    // made whenever the palette's identity key changes.
    void setPaletteFactory(LayerFactory make);

    QWidget *wallboard() const { return m_wallboard; }
    QWidget *palette() const { return m_palette; }
    ShortcutsSheet *shortcutsSheet() const { return m_sheet; }
    OperatorTipsOverlay *tipsOverlay() const { return m_tips; }
    // True while at least one layer is shown (not counting one fading out).
    bool hasLayers() const;
    // True while a layer dims the console beneath it (tips, palette, shortcuts).
    bool dimsConsole() const { return m_tips || m_palette || m_sheet; }
    // How long the shortcuts sheet takes to come and to go.
    static constexpr int fadeMs = 120;
    // Off while the window shows no signed-in screens (the pairing screen):
    // no layer is shown, whatever the console says.
    void setActive(bool active);
    // The own-call bar's published height: what floats at the bottom of the
    // window (the notices) stands above the bar.
    void setCallBarLayout(CallBarLayout *layout);
    int bottomInset() const;

Q_SIGNALS:
    // Shown or hidden; the window re-stacks its floating pieces.
    void layersChanged();
    // The call bar came, went or changed height.
    void bottomInsetChanged();
    // The last layer closed and the control that had the keys before is gone.
    void keysLeft();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void place();

    OperatorConsole &m_console;
    LayerFactory m_makeWallboard;
    LayerFactory m_makePalette;
    QPointer<QWidget> m_wallboard;
    QPointer<QWidget> m_palette;
    std::optional<QString> m_paletteKey;
    QPointer<ShortcutsSheet> m_sheet;
    QPointer<OperatorTipsOverlay> m_tips;
    QPointer<CallBarLayout> m_callBar;
    bool m_active = true;
    // Layers fading out: on screen a moment longer, no longer anyone's.
    QList<QPointer<QWidget>> m_leaving;
    // Where the keys were before the first layer came up; they go back there
    // when the last one goes.
    QPointer<QWidget> m_focusBefore;
};
