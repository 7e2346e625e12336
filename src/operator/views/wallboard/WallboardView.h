#pragma once

#include "operator/PanelData.h"
#include "operator/WallboardKPIs.h"
#include "platform/Clock.h"

#include <QList>
#include <QWidget>

#include <optional>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QAbstractButton;
class QScrollArea;
class WallboardContent;
class WallTileView;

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
        Clock *clock = nullptr;
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };

    // Where the board is shown: inside the panel (the window's light theme)
    // or in TV mode's own window (dark, with its clock and exit).
    enum class Appearance { window, tv };

    WallboardView(Services services, Appearance appearance, QWidget *parent = nullptr);

    // The sections and departments of the panel last built.
    void setPanel(const QList<PanelSection> &sections, const QList<DepartmentInfo> &departments);

    // The headline figures at `now`, from the services' current state.
    QList<WallboardKPI> kpis(const QDateTime &now) const;
    bool tvAppearance() const { return m_appearance == Appearance::tv; }
    double scale() const;
    const QList<WallTileView *> &tiles() const;
    WallboardContent *content() const { return m_content; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void headerChanged();
    void scheduleTick(const QList<WallboardKPI> &shown);
    Clock &clock() const;
    QRect closeGeometry() const;

    Services m_s;
    Appearance m_appearance;
    QList<PanelSection> m_sections;
    QList<DepartmentInfo> m_departments;
    QScrollArea *m_scroll = nullptr;
    WallboardContent *m_content = nullptr;
    QAbstractButton *m_close = nullptr;
    TimerHandle m_tick;
    std::optional<bool> m_styled; // the appearance the scroll bar is styled for
    bool m_headerStale = false;   // figures changed while out of sight
};
