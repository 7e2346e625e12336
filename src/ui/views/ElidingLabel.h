#pragma once

#include <QLabel>

// One line that, given less room than its text needs, shows it cut with
// "…"; given the room, it draws as a plain label does. Cut, it carries the
// whole text as its tooltip, unless what holds it already tells it whole.
class ElidingLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Tip { whenCut, never };

    ElidingLabel(const QFont &font, const QColor &color, QWidget *parent, Tip tip = Tip::whenCut);

    void setLine(const QString &text);
    bool isCut() const;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateTip();

    const Tip m_tip;
};
