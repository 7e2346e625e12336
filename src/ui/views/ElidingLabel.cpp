#include "ui/views/ElidingLabel.h"

#include "ui/views/KitSupport.h"
#include "ui/views/SheetKit.h"

#include <QPainter>
#include <QStyle>

ElidingLabel::ElidingLabel(const QFont &font, const QColor &color, QWidget *parent, Tip tip)
    : QLabel(parent), m_tip(tip)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    ui::setTextColor(this, color);
}

void ElidingLabel::setLine(const QString &text)
{
    setText(text);
    updateTip();
}

bool ElidingLabel::isCut() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateTip();
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    if (!isCut()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void ElidingLabel::updateTip()
{
    if (m_tip == Tip::whenCut)
        setToolTip(isCut() ? ui::plainToolTip(text()) : QString());
}
