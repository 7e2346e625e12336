#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ElidingLabel;
class ExtensionBadge;
class QAbstractButton;
class SilentRingManager;

// The sidebar's footer card: the own extension's badge and the line's
// status, the line's label under them and, while silent mode is on, the row
// that turns it off. A status or label longer than the card's room ends in
// "…" and reads whole in its tooltip; the card's own tooltip sums it all up.
class LineStatusCard final : public QWidget {
    Q_OBJECT
public:
    // `silent` may be null: the silent row then never shows.
    LineStatusCard(SilentRingManager *silent, QWidget *parent = nullptr);

    struct Line {
        QString extension;
        bool registered = false;
        QString status;
        std::optional<QString> label;
        bool silent = false;
    };
    void setLine(const Line &line);

    ElidingLabel *statusLabel() const { return m_status; }
    ElidingLabel *lineLabel() const { return m_label; }
    QAbstractButton *silentButton() const { return m_silent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ExtensionBadge *m_badge;
    ElidingLabel *m_status;
    ElidingLabel *m_label;
    QAbstractButton *m_silent;
};
