/*
 * Stores the favourites and the three collaborators the strip works with; setFavorites replaces
 * the whole list rather than merging, so a caller passes every favourite each time, in order.
 */
#include "operator/views/FavoritesStrip.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

FavoritesStrip::Services FavoritesStrip::Services::production()
{
    Services s;
    s.service = &OperatorService::shared();
    s.store = &OperatorLayoutStore::shared();
    s.console = &OperatorConsole::shared();
    return s;
}

FavoritesStrip::FavoritesStrip(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
}

void FavoritesStrip::setFavorites(const QList<OperatorExtensionDTO> &favorites)
{
    m_favorites = favorites;
}
