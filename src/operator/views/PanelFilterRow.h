#pragma once

#include <QWidget>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// The row of presence chips with their counts, the department menu and the
// live pill under the panel toolbar.
class PanelFilterRow final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        static Services production();
    };

    explicit PanelFilterRow(Services services, QWidget *parent = nullptr);

private:
    Services m_s;
};
