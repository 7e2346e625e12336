/*
 * Stores the service, layout store and console a caller hands in, without owning them;
 * production() is the set built from the shared instances.
 */
#include "operator/views/PanelToolbarRow.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

PanelToolbarRow::Services PanelToolbarRow::Services::production()
{
    Services s;
    s.service = &OperatorService::shared();
    s.store = &OperatorLayoutStore::shared();
    s.console = &OperatorConsole::shared();
    return s;
}

PanelToolbarRow::PanelToolbarRow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
}
