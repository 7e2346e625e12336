#pragma once

#include "operator/PanelData.h"

#include <QList>
#include <QWidget>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// The board for a large screen: headline figures, a clock, presence by
// department and a wall of tiles in the panel's sections. Shown as the
// panel's "Muro" view and, in TV mode, in a window of its own.
class WallboardView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        static Services production();
    };

    explicit WallboardView(Services services, QWidget *parent = nullptr);

    // The sections and departments of the panel last built.
    void setPanel(const QList<PanelSection> &sections, const QList<DepartmentInfo> &departments);

private:
    Services m_s;
    QList<PanelSection> m_sections;
    QList<DepartmentInfo> m_departments;
};
