#pragma once

#include "model/ActiveCall.h"
#include "operator/OwnCall.h"

#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ActivityLogManager;
class CallBarLayout;
class Clock;
class LiveTicker;
class OperatorConsole;
class OperatorService;
class ProvisioningManager;
class QLineEdit;
class QVariantAnimation;
class SIPManager;
class SilentRingManager;
class TransferCallSheet;

// The strip along the bottom of the main window that carries the user's own
// call (the console's own call: the softphone's, or the desk phone's on the
// PBX): who, state and time, the actions that fit the call, a consult's
// controls, a quick note and hang-up. It takes no space without a call and
// publishes its height through CallBarLayout. The widest of three rows that
// fits is shown: with titles and the note, with titles, icons only. It comes
// in from the window's bottom edge and goes out to it, fading, its height
// (and so the content above) following.
class CallBarView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        OperatorConsole *console = nullptr;
        SIPManager *sip = nullptr;                   // null: no softphone
        SilentRingManager *silent = nullptr;         // null: this computer rings
        ProvisioningManager *provisioning = nullptr; // null: `operatorMode` below
        bool operatorMode = true;
        ActivityLogManager *log = nullptr;
        Clock *clock = nullptr;
        CallBarLayout *layout = nullptr;
        LiveTicker *ticker = nullptr; // null: the call's time keeps its own timer
    };

    enum class Variant { titledWithNote = 0, titled = 1, iconsOnly = 2 };

    explicit CallBarView(Services services, QWidget *parent = nullptr);
    ~CallBarView() override;

    // The call shown, if any (as of the last refresh).
    const std::optional<OwnCall> &call() const { return m_call; }
    bool operatorMode() const { return m_operatorMode; }
    // The row on display; none without a call.
    std::optional<Variant> variant() const { return m_variant; }
    QWidget *row(Variant v) const { return m_rows[std::size_t(v)]; }
    QWidget *currentRow() const { return m_variant ? row(*m_variant) : nullptr; }
    // The open transfer sheet, if any.
    TransferCallSheet *transferSheet() const;
    // Applies pending changes at once (they otherwise land on the next turn
    // of the event loop, after the click that caused them has returned).
    void refreshNow();
    // How often the rows were built anew.
    int rebuildCount() const { return m_rebuilds; }
    // How far the bar is in: 0 out of sight, 1 whole (also its opacity).
    qreal revealed() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The keyboard's focus was on a control that went with the call.
    void keysLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Inputs {
        std::optional<OwnCall> call;
        std::optional<ActiveCall> sipCall;
        std::optional<ConsultState> consult;
        QString consultName;
        bool silentRing = false;
        bool operatorMode = false;
        bool dtmfOpen = false;
        bool expanded = false;
        bool hasExtensions = false;
        bool operator==(const Inputs &) const = default;
    };

    void scheduleRefresh();
    Inputs gather() const;
    void followSoftphone();
    void rebuild(const Inputs &in);
    QWidget *buildRow(const Inputs &in, bool titles, bool full);
    QWidget *buildActions(const Inputs &in, bool titles, QWidget *parent);
    QWidget *buildConsult(const Inputs &in, QWidget *parent);
    QWidget *buildNote(const Inputs &in, QWidget *parent);
    void choose();
    int insetY() const;
    // The bar's height when whole: its rows', or the leaving picture's.
    int fullHeight() const;
    void revealTo(qreal target);
    void setRevealed(qreal revealed);
    void revealEnded();
    void publishHeight();
    void syncSheet();

    Services m_s;
    Clock &m_clock;
    CallBarLayout &m_layout;
    bool m_operatorMode = true;
    std::optional<OwnCall> m_call;
    std::optional<Inputs> m_shown;
    std::optional<QUuid> m_sipCallId;
    std::optional<ConsultState> m_lastConsult;
    std::array<QWidget *, 3> m_rows{};
    std::optional<Variant> m_variant;
    bool m_pending = false;
    bool m_dragging = false;
    int m_rebuilds = 0;
    QPointer<TransferCallSheet> m_sheet;
    QVariantAnimation *m_revealing;
    qreal m_revealed = 0;
    // The bar as it was when its call went, drawn while it slides out.
    QPixmap m_leaving;
    int m_leavingHeight = 0;
};
