/*
 * Ties a banner widget to the shared service, layout store and console, which it holds as plain
 * pointers and does not own.
 */
#include "operator/views/ConnectionBanner.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

ConnectionBanner::Services ConnectionBanner::Services::production()
{
    Services s;
    s.service = &OperatorService::shared();
    s.store = &OperatorLayoutStore::shared();
    s.console = &OperatorConsole::shared();
    return s;
}

ConnectionBanner::ConnectionBanner(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
}
