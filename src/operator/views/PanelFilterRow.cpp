/*
 * Holds the row's three collaborators as raw pointers it never deletes; production() fills them
 * from the shared instances, and a caller may pass others.
 */
#include "operator/views/PanelFilterRow.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

PanelFilterRow::Services PanelFilterRow::Services::production()
{
    Services s;
    s.service = &OperatorService::shared();
    s.store = &OperatorLayoutStore::shared();
    s.console = &OperatorConsole::shared();
    return s;
}

PanelFilterRow::PanelFilterRow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
}
