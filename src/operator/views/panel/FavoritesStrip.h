#pragma once

#include "operator/OperatorExtensionDTO.h"

#include <QList>
#include <QWidget>

class FavoriteChip;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QHBoxLayout;
class EdgeFadeScroller;

// The strip of favourite extensions above the switchboard; the first nine
// chips carry the keys 1 to 9, the same positions the console's favourite
// keys act on.
class FavoritesStrip final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };

    explicit FavoritesStrip(Services services, QWidget *parent = nullptr);

    // The favourites in the order shown. A chip whose extension stays keeps
    // its widget; an unchanged list changes nothing.
    void setFavorites(const QList<OperatorExtensionDTO> &favorites);
    const QList<OperatorExtensionDTO> &favorites() const { return m_favorites; }
    const QList<FavoriteChip *> &chips() const { return m_chips; }
    EdgeFadeScroller *scroller() const { return m_scroll; }


protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Services m_s;
    QList<OperatorExtensionDTO> m_favorites;
    QList<FavoriteChip *> m_chips;
    EdgeFadeScroller *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
};
