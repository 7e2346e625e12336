#include "ui/views/ElidingLabel.h"

#include "ui/views/KitSupport.h"
#include "ui/views/SheetKit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// A wrapping label asks for no more than this width before it wraps.
constexpr int kWrapHintWidth = 400;

} // namespace

ElidingLabel::ElidingLabel(QWidget *parent) : ElidingLabel(QString(), parent) {}

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

ElidingLabel::ElidingLabel(const QFont &font, const QColor &color, QWidget *parent) : ElidingLabel(QString(), parent)
{
    setFont(font);
    ui::setTextColor(this, color);
}

void ElidingLabel::setText(const QString &text)
{
    QLabel::setText(text);
    refreshTip(isElided());
}

void ElidingLabel::setMaximumLines(int lines)
{
    lines = std::max(1, lines);
    if (lines == m_lines)
        return;
    m_lines = lines;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_lines > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
    refreshTip(isElided());
}

void ElidingLabel::refreshTip(bool cut)
{
    if (toolTip() != m_tip)
        return;
    const QString tip = cut ? ui::plainToolTip(text()) : QString();
    if (tip == m_tip)
        return;
    m_tip = tip;
    setToolTip(tip);
}

ui::TextLines ElidingLabel::linesFor(int width) const
{
    if (m_lines == 1) {
        // One line as the label lays it out: cut only when the text is
        // wider than the room, measured as its size hint measures it.
        const QFontMetrics fm(font());
        if (text().isEmpty())
            return {};
        if (fm.horizontalAdvance(text()) <= width)
            return {{text()}, false};
        return {{fm.elidedText(text(), Qt::ElideRight, width)}, true};
    }
    return ui::wrappedLines(text(), font(), width, m_lines);
}

ui::TextLines ElidingLabel::shownLines() const
{
    return linesFor(contentsRect().width());
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The width the painted text takes: QLabel's own hint can fall a pixel
    // short of it, and the text would then be cut at its own size.
    const int natural = QFontMetrics(font()).horizontalAdvance(text()) + 2;
    if (m_lines == 1)
        return {natural + m.left() + m.right(), QLabel::sizeHint().height()};
    const int width = std::min(natural, kWrapHintWidth) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    const int height = m_lines == 1 ? QLabel::minimumSizeHint().height() : fm.lineSpacing() + m.top() + m.bottom();
    return {fm.horizontalAdvance(QChar(0x2026)) + m.left() + m.right(), height};
}

int ElidingLabel::heightForWidth(int width) const
{
    if (m_lines == 1)
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const qsizetype lines = std::max<qsizetype>(1, linesFor(width - m.left() - m.right()).lines.size());
    return int(lines) * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

bool ElidingLabel::event(QEvent *event)
{
    // The text may have come through QLabel's own setter while hidden.
    if (event->type() == QEvent::ToolTip)
        refreshTip(isElided());
    else if (event->type() == QEvent::FontChange)
        refreshTip(isElided());
    return QLabel::event(event);
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refreshTip(isElided());
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    const ui::TextLines shown = shownLines();
    // A text set through QLabel's own setter is first seen here.
    refreshTip(shown.cut);
    if (m_lines == 1 && !shown.cut) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect();
    if (m_lines == 1) {
        style()->drawItemText(&p, r, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                              shown.lines.value(0), foregroundRole());
        return;
    }
    const int step = QFontMetrics(font()).lineSpacing();
    const int block = int(shown.lines.size()) * step;
    const Qt::Alignment align = alignment();
    int y = r.top();
    if (align & Qt::AlignVCenter)
        y += (r.height() - block) / 2;
    else if (align & Qt::AlignBottom)
        y += r.height() - block;
    const int horizontal = int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    for (const QString &line : shown.lines) {
        style()->drawItemText(&p, QRect(r.left(), y, r.width(), step), horizontal, palette(), isEnabled(), line,
                              foregroundRole());
        y += step;
    }
}
