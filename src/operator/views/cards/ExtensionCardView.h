#pragma once

#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"
#include "operator/OwnCall.h"
#include "operator/views/UnderPointerGuard.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"

#include <QDateTime>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QMenu;
class QVariantAnimation;

// What the panel hands a card: equal inputs draw the same card, so the panel
// repaints a card only when they change.
struct ExtensionCardInputs {
    enum class Style { tile, person };

    OperatorExtensionDTO ext;
    bool isFavorite = false;
    bool isSelected = false;
    PanelDensity density = PanelDensity::comfortable;
    Style style = Style::tile;
    bool isService = false;
    std::optional<QString> note;
    std::optional<int> favoriteKey;
    bool isOwn = false;

    bool operator==(const ExtensionCardInputs &) const = default;
};

// The card of one extension on the operator panel. It paints itself whole
// (no child widgets), so a screen of cards stays cheap, and the panel reuses
// cards as it scrolls. Its running clock follows the shared ticker, and its
// ringing pulse the shared pulse timer, only while shown.
class ExtensionCardView final : public QWidget, public LiveTickTarget {
    Q_OBJECT
public:
    struct Services {
        OperatorConsole *console = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorService *service = nullptr;
        // The shared clock and the ringing pulse; both required.
        LiveTicker *ticker = nullptr;
        PulseDriver *pulse = nullptr;
        static Services of(OperatorConsole &console, LiveTicker &ticker, PulseDriver &pulse);
    };

    explicit ExtensionCardView(Services services, QWidget *parent = nullptr);
    ~ExtensionCardView() override;

    // Returns whether the inputs differed (the card then repaints).
    bool setInputs(const ExtensionCardInputs &inputs);
    const ExtensionCardInputs &inputs() const { return m_in; }

    // The height these inputs take at `width`; a person card grows to the
    // height it is offered and this is its least.
    static int preferredHeight(const ExtensionCardInputs &inputs, int width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return preferredHeight(m_in, width); }
    QSize sizeHint() const override;

    // View state (lost when the panel recreates the card).
    bool hovering() const { return m_hovering; }
    bool dropTargeted() const { return m_dropTargeted; }
    bool moreArmed() const { return m_moreArmed; }
    // How much of the selection ring is drawn: 0 none, 1 whole.
    qreal selectionShown() const { return m_selection; }
    // While its section folds or unfolds: the part of the card shown (an
    // empty rectangle: all of it) and how faded it is drawn.
    void setReveal(const QRect &part, qreal opacity);
    QRect revealedPart() const { return m_revealPart; }
    qreal revealOpacity() const { return m_revealOpacity; }
    // The clock text as last painted.
    QString clockText() const;
    bool isTicking() const;
    bool isPulsing() const;
    const PulseLayer &pulseLayer() const { return m_pulse; }

    // Where a painted control sits (empty when the card does not show it).
    enum class Control { call, pickup, star, more, keyBadge, ownBadge, noteIcon, dndIcon, noteRow, clock, pill };
    QRect controlRect(Control control) const;
    // The tooltip at a point of the card.
    QString toolTipAt(QPoint pos) const;
    // Fills `menu` with the extension's actions (the context and more-actions menus).
    void fillMenu(QMenu &menu) const;
    // What a drag of the card carries: its primary call; none without a call.
    std::optional<DraggableCall> dragPayload() const;
    // Whether the card's shadow shows (hovered or ringing, while shown).
    bool showsShadow() const;
    // The menu opened last by a secondary click or the more-actions button, while open.
    QMenu *openMenu() const;

    void liveTick(const QDateTime &now) override;

    // The card's two actions besides its buttons: calling the extension (the
    // accessibility action "Llamar") and selecting it (a click).
    void callExtension();
    void select();

Q_SIGNALS:
    void menuOpened(QMenu *menu);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class ExtensionCardViewTestAccess;
    struct Geometry;
    void relayout();
    void refreshLiveness();
    void followSelection(bool animate);
    bool needsTicks() const;
    QDateTime now() const;
    void applyShadow();
    void invalidatePicture();
    const QPixmap &picture(const QDateTime &now);
    void setHovering(bool hovering);
    void setDropTargeted(bool targeted);
    void popupMenu(QPoint globalPos);
    void activate(int part);
    void startDrag(QPoint pos);
    LiveTicker &ticker() const;
    PulseDriver &pulse() const;
    // What a press of the card acts on: its extension and primary call.
    QString pressTarget() const;

    Services m_s;
    ExtensionCardInputs m_in;
    std::unique_ptr<Geometry> m_g;
    PulseLayer m_pulse;
    qint64 m_pulseStartMs = 0;
    bool m_hovering = false;
    bool m_dropTargeted = false;
    bool m_moreArmed = false;
    qreal m_selection = 0;
    QRect m_revealPart;
    qreal m_revealOpacity = 1;
    QVariantAnimation *m_selectionFade = nullptr;
    QString m_clockText;
    int m_pressedPart = 0;
    std::optional<QPoint> m_pressPos;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_halo;
    quint64 m_serial;
    QPixmap m_uncached;
    UnderPointerGuard m_pointerGuard;
};
