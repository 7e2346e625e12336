#pragma once

#include "operator/views/queues/ParkedCallsActions.h"
#include "platform/Clock.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class EmptyStateView;
class OperatorService;
class ParkedLotCard;
class QLabel;
class QMimeData;
class QScrollArea;
class QStackedWidget;

namespace opview {
class AdaptiveGrid;
}

// The parked-calls tab: every call waiting in a parking lot as a card, in
// the order of the latest panel snapshot. A live call dropped anywhere on
// the screen is parked. While shown it keeps the panel poll fast.
class ParkedCallsView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        OperatorService *service = nullptr;
        ParkedCallsActions actions;
        Clock *clock = nullptr;
        // Through `service`, failures to `notices`.
        static Services of(OperatorService &service, Notices &notices, Clock &clock);
    };

    explicit ParkedCallsView(Services services, QWidget *parent = nullptr);

    // "Ninguna en espera", "1 esperando a que alguien la recoja", "N esperando a que alguien las recoja".
    static QString countLine(qsizetype count);

    bool dropTargeted() const { return m_dropTargeted; }
    // Shows or hides the "Soltar para aparcar" frame (a hovering drag sets it).
    void setDropTargeted(bool on);
    QString countText() const;
    bool showsEmptyState() const;
    QList<ParkedLotCard *> cards() const;

    // Takes a drop's data as a drop on the screen would: true when it parked.
    bool acceptDrop(const QMimeData &mime);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeOverlay();

    Services m_s;
    Clock &m_clock;
    bool m_dropTargeted = false;
    QLabel *m_count = nullptr;
    QStackedWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    opview::AdaptiveGrid *m_grid = nullptr;
    EmptyStateView *m_empty = nullptr;
    QWidget *m_overlay = nullptr;
    QHash<QString, QPointer<ParkedLotCard>> m_cards;
};
