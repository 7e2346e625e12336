#pragma once

#include "operator/PanelData.h"
#include "operator/WallboardKPIs.h"
#include "operator/views/wallboard/WallTileView.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

// The scrolling body of the wallboard: it paints the headline cards, the
// clock, the department cards and the section headers itself, and places
// one WallTileView per extension. Tiles are kept across updates and repaint
// only when their own inputs change.
class WallboardContent final : public QWidget {
    Q_OBJECT
public:
    // The clock's two lines in the user's locale: "15:16", "miércoles, 16 de
    // diciembre" in Spanish; "3:16 PM", "Wednesday, December 16" in English.
    static QString clockTime(const QDateTime &now);
    static QString clockDate(const QDateTime &now);

    struct Inputs {
        QList<PanelSection> sections;
        QList<DepartmentInfo> departments;
        bool tv = false;
        std::optional<QString> selectedNumber;
        QSet<QString> services;
        // Where the TV's close button begins (x): the headline cards end before it.
        std::optional<int> closeLeft;
    };

    WallboardContent(WallTileView::Services tileServices, std::function<QList<WallboardKPI>(const QDateTime &)> kpis,
                     std::function<QDateTime()> now, QWidget *parent = nullptr);

    // New sections, appearance, selection or service lines.
    void setInputs(const Inputs &inputs);
    // The headline row and clock only (a tick or a changed figure).
    void refreshHeader();

    double scale() const { return m_scale; }
    const QList<WallTileView *> &tiles() const { return m_order; }
    // The rectangles of the department cards, in order (click targets).
    const QList<QRectF> &departmentRects() const { return m_deptRects; }
    QRectF headerRect() const { return m_headerRect; }

Q_SIGNALS:
    void departmentClicked(const QString &name);
    // The headline row was drawn with these figures.
    void headerPainted(const QList<WallboardKPI> &kpis);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void syncTiles();
    void relayout();
    int departmentAt(const QPointF &pos) const;
    void paintHeader(QPainter &p);
    // The TV clock's column, and where the headline cards end before it.
    qreal clockWidth(const QDateTime &now) const;
    qreal headerCardsRight(const QRectF &header, const QDateTime &now) const;
    // How many rows the headline cards take across `header`'s width.
    int headerRows(const QRectF &header) const;
    void paintKPI(QPainter &p, const QRectF &card, const WallboardKPI &kpi, const QDateTime &now);
    void paintDepartment(QPainter &p, const QRectF &card, const DepartmentInfo &d);
    void paintSectionHeader(QPainter &p, const QRectF &row, const PanelSection &section);

    WallTileView::Services m_tileServices;
    std::function<QList<WallboardKPI>(const QDateTime &)> m_kpis;
    std::function<QDateTime()> m_now;
    Inputs m_in;
    double m_scale = 1.0;
    // Tiles by section and number, and in drawing order.
    QHash<QString, WallTileView *> m_tiles;
    QList<WallTileView *> m_order;
    QList<QList<WallTileView *>> m_sectionTiles;
    QRectF m_headerRect;
    int m_headerRows = 1;
    QRectF m_deptHeading;
    QList<QRectF> m_deptRects;
    QList<QRectF> m_sectionRows;
    // Set while syncing: tiles moved or went, or a tile's glow came or went.
    bool m_layoutChanged = false;
    QList<WallTileView *> m_glowChanged;
};
