/*
 * Keeps the latest panel and search text, and signals only when a value differs.
 */
#include "operator/PanelStore.h"

void PanelStore::setPanel(const PanelData &panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    Q_EMIT panelChanged();
}

void PanelSearchModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}
