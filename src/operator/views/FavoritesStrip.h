#pragma once

#include "operator/OperatorExtensionDTO.h"

#include <QList>
#include <QWidget>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// The strip of favourite extensions above the switchboard; the first nine
// chips carry the keys 1 to 9.
class FavoritesStrip final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        static Services production();
    };

    explicit FavoritesStrip(Services services, QWidget *parent = nullptr);

    void setFavorites(const QList<OperatorExtensionDTO> &favorites);

private:
    Services m_s;
    QList<OperatorExtensionDTO> m_favorites;
};
