/*
 * Keeps its own copies of the sections and departments, which setPanel() replaces together before
 * asking for a repaint, so the two come from the same call; its three service pointers are not
 * owned.
 */
#include "operator/views/WallboardView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

WallboardView::Services WallboardView::Services::production()
{
    Services s;
    s.service = &OperatorService::shared();
    s.store = &OperatorLayoutStore::shared();
    s.console = &OperatorConsole::shared();
    return s;
}

WallboardView::WallboardView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
}

void WallboardView::setPanel(const QList<PanelSection> &sections, const QList<DepartmentInfo> &departments)
{
    m_sections = sections;
    m_departments = departments;
    update();
}
