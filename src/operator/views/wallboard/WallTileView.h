#pragma once

#include "operator/OperatorExtensionDTO.h"
#include "operator/OwnCall.h"
#include "ui/Metrics.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QVariantAnimation;

// What the wallboard hands a tile: equal inputs draw the same tile, so the
// board repaints a tile only when they change.
struct WallTileInputs {
    OperatorExtensionDTO ext;
    bool isSelected = false;
    bool isService = false;
    double scale = 1.0;

    // Free service line: marked as a service, not on a call and not ringing.
    bool showsAsService() const;
    // Offline, not in do-not-disturb and not a service line: drawn faded.
    bool dimmed() const;
    // The tile's colour by state (purple for a service line).
    const QColor &accentColor() const;
    // "Disponible", "Sonando", ... by the effective presence.
    QString stateWord() const;
    QString stateSymbol() const;
    // The name when it reads as one, else "Servicio" or the state word.
    QString secondLine() const;
    // "pause.fill" or "phone.fill" for a live call that does not ring; empty otherwise.
    QString callSymbol() const;
    QString toolTip() const;
    // What dragging the tile carries: its primary call (ringing too); none without a call.
    std::optional<DraggableCall> dragPayload() const;

    bool operator==(const WallTileInputs &) const = default;
};

// One extension on the wall: a block coloured by state with its short
// number and a second line. It paints itself whole (no child widgets); a
// click selects the extension, a call or parked call can be dropped on it,
// its live call can be dragged away, and it has the extension's menu.
class WallTileView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorConsole *console = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorService *service = nullptr;
    };

    explicit WallTileView(Services services, QWidget *parent = nullptr);

    // Returns whether the inputs differed (the tile then repaints).
    bool setInputs(const WallTileInputs &inputs);
    const WallTileInputs &inputs() const { return m_in; }
    // A dragged call or parked call is over the tile.
    bool targeted() const { return m_targeted; }
    // The ringing pulse runs (only while the tile rings and is shown).
    bool pulsing() const;
    // Paints since creation (tests check that equal inputs cost nothing).
    int paintCount() const { return m_paints; }

    // The tile's least height at a scale.
    static int minimumHeightFor(double scale);
    // The width a tile needs to show its second line (the name) whole.
    static qreal widthFor(const WallTileInputs &inputs);
    static constexpr qreal cornerRadius = ui::Radius::r10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncPulse();
    void setTargeted(bool targeted);

    Services m_s;
    WallTileInputs m_in;
    bool m_targeted = false;
    QVariantAnimation *m_pulse = nullptr;
    qreal m_pulseOpacity = 0;
    QPoint m_pressPos;
    bool m_pressed = false;
    int m_paints = 0;
};
