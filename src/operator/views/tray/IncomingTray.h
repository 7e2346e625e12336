#pragma once

#include "operator/views/tray/IncomingCallCard.h"
#include "platform/Clock.h"
#include "ui/Metrics.h"

#include <QHash>
#include <QWidget>

class LiveTicker;
class OperatorChipButton;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class PulseDriver;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SymbolView;
namespace opview {
class AdaptiveGrid;
}

// The band of outside calls at the top of the operator panel: a header
// counting the ringing and in-progress calls with the longest wait, then as
// many cards as fit in one row and a tile for the rest, or every card in a
// grid while the console's tray is expanded.
class IncomingTrayView final : public QWidget, public LiveTickTarget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        IncomingCallActions actions; // empty: the console's
        Clock *clock = nullptr;
        LiveTicker *ticker = nullptr; // null: each card ticks by itself
        PulseDriver *pulse = nullptr; // null: the bell keeps frames of its own
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };
    static constexpr int cardWidth = 300;
    static constexpr int spacing = ui::Space::s10;

    explicit IncomingTrayView(Services services, QWidget *parent = nullptr);
    ~IncomingTrayView() override;

    // How many cards fit in the single row for a row width, and how many show
    // when `total` calls wait (the rest go into the tile).
    static int perRow(qreal rowWidth);
    static int visibleCount(qreal rowWidth, int total);
    // "+2" / "en curso" or "2 sonando".
    qreal rowWidth() const { return m_rowWidth; }

    QList<IncomingCallCard *> cards() const;
    QWidget *overflowTile() const { return m_tile; }
    OperatorChipButton *expandToggle() const { return m_toggle; }
    QLabel *headerWord() const { return m_word; }
    QLabel *emptyText() const { return m_empty; }
    OperatorChipButton *ringingPill() const { return m_ringingPill; }
    OperatorChipButton *inProgressPill() const { return m_inProgressPill; }
    QWidget *longestWait() const { return m_wait; }
    QLabel *longestWaitTime() const { return m_waitTime; }
    int longestWaitLevel() const { return m_waitLevel; }
    QLabel *hint() const { return m_hint; }
    // The bell's pulse runs while a call rings and the tray is on screen.
    bool bellPulses() const;
    // Whether the cards wait for the pointer to leave before they take the
    // tray's order (the header always counts the calls as they are).
    bool holdsLayout() const { return m_held; }

Q_SIGNALS:
    // The card (or tile) that had the keys went and no other control of the
    // tray is left to take them.
    void keysLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The longest wait turns with the cards' times, on the shared ticker.
    void liveTick(const QDateTime &now) override;
    void showWait(const QDateTime &now);
    void scheduleCalls();
    void liveCallsChanged();
    void rebuild();
    // Where the keys were in the tray before a rebuild, and where they go after.
    struct KeysBefore {
        int card = -1;     // place among the cards shown
        QString callId;    // that card's call
        QString control;   // the button's object name
        bool tile = false; // the overflow tile
    };
    KeysBefore keysBefore() const;
    void handOnKeys(const KeysBefore &before);
    void fitGrid();
    void fitHeader();
    void tickWait();
    IncomingCallCard *cardFor(const TrayItem &item, bool oldest, QWidget *parent);

    Services m_s;
    Clock &m_clock;
    qreal m_rowWidth = 1000;
    int m_ringing = 0;
    QList<TrayItem> m_list;
    // The entries as the cards stand, and those the single row shows: under
    // the pointer the row keeps its cards where they are.
    QList<TrayItem> m_order;
    QList<TrayItem> m_inRow;
    bool m_hovered = false;
    bool m_held = false;
    bool m_callsQueued = false;
    bool m_stale = false;
    QHash<QString, IncomingCallCard *> m_cards;
    SymbolView *m_icon;
    QWidget *m_iconBox;
    QLabel *m_word;
    QLabel *m_empty;
    OperatorChipButton *m_ringingPill;
    OperatorChipButton *m_inProgressPill;
    QWidget *m_wait;
    SymbolView *m_waitIcon;
    QLabel *m_waitTime;
    QLabel *m_waitWord;
    int m_waitLevel = 0;
    std::optional<QDateTime> m_waitStart;
    TimerHandle m_waitTick;
    QLabel *m_hint;
    OperatorChipButton *m_toggle;
    QWidget *m_header;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QWidget *m_tile = nullptr;
    QScrollArea *m_gridScroll;
    opview::AdaptiveGrid *m_grid;
};
