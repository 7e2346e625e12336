#pragma once

#include "operator/OperatorConsoleSettings.h"

#include <QList>
#include <QWidget>

class ConnectionPill;
class OperatorChipButton;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class PanelConnectionWatch;
class PresenceFilterChip;
class QMenu;

// The row of presence chips with their counts, the department menu and the
// live pill under the panel toolbar. It only writes the console's filters and
// redraws from the built panel; it keeps no state of its own.
class PanelFilterRow final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };

    explicit PanelFilterRow(Services services, QWidget *parent = nullptr);

    const QList<PresenceFilterChip *> &chips() const { return m_chips; }
    PresenceFilterChip *chip(PresenceFilter filter) const;
    // Hidden in reception and while the panel lists no department.
    OperatorChipButton *departmentButton() const { return m_department; }
    // Filled from the current panel each time it opens (see fillDepartmentMenu).
    QMenu *departmentMenu() const { return m_departmentMenu; }
    void fillDepartmentMenu();
    // "En vivo", "Conectando…" or "Sin conexión", and its symbol.
    QString pillText() const;
    QString pillSymbol() const;
    QColor pillSymbolColor() const;
    // The chips, on as many lines as the row's width needs.
    QWidget *chipStrip() const { return m_strip; }

private:
    void refresh();
    void chipClicked(PresenceFilter filter);

    Services m_s;
    QWidget *m_strip = nullptr;
    QList<PresenceFilterChip *> m_chips;
    OperatorChipButton *m_department;
    QMenu *m_departmentMenu;
    ConnectionPill *m_pill;
    PanelConnectionWatch *m_connection = nullptr;
};
