#pragma once

#include <QWidget>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// The top row of the operator panel: search, "Modo", "Vista", options,
// hidden extensions and help.
class PanelToolbarRow final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        static Services production();
    };

    explicit PanelToolbarRow(Services services, QWidget *parent = nullptr);

private:
    Services m_s;
};
