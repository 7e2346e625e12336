#include "operator/views/OperatorViewKit.h"

#include "ui/ClockText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace opview {

namespace {

class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // The width the painted text takes (the label's own hint can fall a
    // pixel short of it, and the text would then be elided at its own size).
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {QFontMetrics(font()).horizontalAdvance(text()) + 2 + m.left() + m.right(), QLabel::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, int(alignment()) | Qt::TextSingleLine,
                   QFontMetrics(font()).elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// Draws its time from glyphs laid out once (ui::ClockGlyphs): the label
// repaints every second.
class ClockLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        if (ui::drawClockGlyphs(p, font(), contentsRect(), alignment(), text()))
            return;
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

QLabel *makeClockLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ClockLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel *makeElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ElidedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextColor(label, color);
    return label;
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

void setClockText(QLabel *label, const QString &text)
{
    const bool resized = label->text().size() != text.size() || label->minimumSize() != label->maximumSize();
    label->setText(text);
    if (resized)
        label->setFixedSize(label->sizeHint());
}

CapsuleProgress::CapsuleProgress(int height, const QColor &track, QWidget *parent)
    : QWidget(parent), m_height(height), m_track(track)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

void CapsuleProgress::setValue(qreal fraction, const QColor &fill)
{
    const qreal f = std::clamp(fraction, 0.0, 1.0);
    if (f == m_fraction && fill == m_fill)
        return;
    m_fraction = f;
    m_fill = fill;
    update();
}

void CapsuleProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(m_track);
    p.drawRoundedRect(r, radius, radius);
    if (m_fraction <= 0)
        return;
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * m_fraction, r.height()), radius, radius);
}

} // namespace opview

namespace opview {

AdaptiveGrid::AdaptiveGrid(int minColumnWidth, int spacing, QWidget *parent)
    : QWidget(parent), m_min(minColumnWidth), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::setItems(const QList<QWidget *> &items)
{
    m_items = items;
    for (QWidget *w : m_items) {
        if (w->parentWidget() != this)
            w->setParent(this);
        w->show();
    }
    relayout();
}

int AdaptiveGrid::columnsFor(int width) const
{
    return std::max(1, (width + m_spacing) / (m_min + m_spacing));
}

int AdaptiveGrid::place(int width, bool apply) const
{
    const int cols = columnsFor(width);
    const int cell = std::max(1, (width - (cols - 1) * m_spacing) / cols);
    int y = 0;
    for (qsizetype start = 0; start < m_items.size(); start += cols) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + cols, m_items.size()); ++i) {
            QWidget *w = m_items[i];
            const int h = w->hasHeightForWidth() ? w->heightForWidth(cell) : w->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            if (apply)
                w->setGeometry(int(i - start) * (cell + m_spacing), y, cell, h);
        }
        y += rowHeight + m_spacing;
    }
    return m_items.isEmpty() ? 0 : y - m_spacing;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    return place(width, false);
}

QSize AdaptiveGrid::sizeHint() const
{
    const int w = std::max(width(), m_min);
    return {w, place(w, false)};
}

void AdaptiveGrid::relayout()
{
    const int h = place(width(), true);
    setMinimumHeight(h);
    updateGeometry();
}

void AdaptiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool AdaptiveGrid::event(QEvent *event)
{
    // A child whose content changed may have changed its height.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

} // namespace opview
