#include "operator/OperatorSidebarModel.h"

OperatorSidebarModel &OperatorSidebarModel::shared()
{
    static auto *instance = new OperatorSidebarModel;
    return *instance;
}

OperatorSidebarModel::OperatorSidebarModel(QObject *parent) : QObject(parent) {}

void OperatorSidebarModel::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}
