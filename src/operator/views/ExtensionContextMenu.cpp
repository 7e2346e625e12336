/*
 * Supplies the extension menu with the shared console, layout store and service, handed over as
 * pointers to objects that live elsewhere.
 */
#include "operator/views/ExtensionContextMenu.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

#include <QMenu>

ExtensionContextMenu::Services ExtensionContextMenu::Services::production()
{
    Services s;
    s.console = &OperatorConsole::shared();
    s.store = &OperatorLayoutStore::shared();
    s.service = &OperatorService::shared();
    return s;
}

void ExtensionContextMenu::populate(QMenu &menu, const OperatorExtensionDTO &ext, const Services &services)
{
    Q_UNUSED(menu);
    Q_UNUSED(ext);
    Q_UNUSED(services);
}
