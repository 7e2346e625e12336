#pragma once

#include <QWidget>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// The strip shown while the link to the PBX is lost after it had worked.
class ConnectionBanner final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        static Services production();
    };

    explicit ConnectionBanner(Services services, QWidget *parent = nullptr);

private:
    Services m_s;
};
