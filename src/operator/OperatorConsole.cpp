#include "operator/OperatorConsole.h"

OperatorConsole &OperatorConsole::shared()
{
    static OperatorConsole *instance = new OperatorConsole();
    return *instance;
}

OperatorConsole::OperatorConsole(QObject *parent) : QObject(parent) {}
