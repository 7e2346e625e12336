/*
 * Builds the fixed-width pane and looks up what it shows. The copy given at construction supplies
 * the number, and each ext() call asks the service for that number again.
 */
#include "operator/views/ExtensionDetailInspector.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

ExtensionDetailInspector::Services ExtensionDetailInspector::Services::production()
{
    Services s;
    s.service = &OperatorService::shared();
    s.store = &OperatorLayoutStore::shared();
    s.console = &OperatorConsole::shared();
    return s;
}

ExtensionDetailInspector::ExtensionDetailInspector(Services services, const OperatorExtensionDTO &initialExt,
                                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_initial(initialExt)
    , m_onClose(std::move(onClose))
{
    setFixedWidth(paneWidth);
}

OperatorExtensionDTO ExtensionDetailInspector::ext() const
{
    // A null service is allowed: it gives the initial copy, as does a number the service no longer
    // finds.
    if (m_s.service) {
        if (const auto found = m_s.service->extension(m_initial.number))
            return *found;
    }
    return m_initial;
}
