#pragma once

#include "operator/PanelData.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

// The counters of one panel section: ringing, talking and (in the full
// form) free. Section headers paint it in place; the widget shows the same.
class SectionSummary final : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString symbol;
        QColor tint;
        int count = 0;
        QString word;
        // "3" in the compact form, "3 sonando" otherwise.
        QString text;
        // Always "3 sonando".
        QString tooltip;
        bool operator==(const Chip &) const = default;
    };

    SectionSummary(const PanelSection &section, bool compact, QWidget *parent = nullptr);

    void setSection(const PanelSection &section);
    static QList<Chip> chips(const PanelSection &section, bool compact);
    // The width the chips take; painted left-aligned and centred vertically in `rect`.
    static int widthFor(const QList<Chip> &chips, bool compact);
    static void paint(QPainter &painter, const QRect &rect, const QList<Chip> &chips, bool compact);
    // The tooltip of the chip under `x` (relative to the start of the row); empty between chips.
    static QString tooltipAt(const QList<Chip> &chips, bool compact, int x);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<Chip> m_chips;
    bool m_compact;
};
