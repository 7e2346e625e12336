/*
 * Scrolls a row of widgets sideways without scroll bars and fades whichever edge hides more of it.
 * The horizontal scroll bar, though never visible, holds the position and range that everything
 * else reads. Wheel turns move that bar, and its signals, like resizes and layout requests, lead
 * to placeFades, which positions both fades and shows or hides them.
 */
#include "operator/views/panel/EdgeFadeScroller.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int kFadeWidth = 28;

class Fade final : public QWidget {
public:
    Fade(const QColor &background, bool atStart, QWidget *parent)
        : QWidget(parent), m_background(background), m_atStart(atStart)
    {
        // Chips under a fade stay clickable.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Looked up at each paint, so without a valid background the fade follows the current
        // palette.
        const QColor solid = m_background.isValid() ? m_background : palette().color(QPalette::Window);
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient g(0, 0, width(), 0);
        // The start fade is solid at its left edge and clear at its right; the end fade is the
        // mirror image.
        g.setColorAt(m_atStart ? 1 : 0, clear);
        g.setColorAt(m_atStart ? 0 : 1, solid);
        p.fillRect(rect(), g);
    }

private:
    QColor m_background;
    bool m_atStart;
};

} // namespace

EdgeFadeScroller::EdgeFadeScroller(QWidget *row, const QColor &background, QWidget *parent)
    : QScrollArea(parent)
    , m_background(background)
{
    setFrameShape(QFrame::NoFrame);
    // Tab goes to the chips in it, not to the strip around them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setWidget(row);
    // setWidget turned the row's own fill on: the strip's background shows through.
    row->setAutoFillBackground(false);
    // Children of the scroller rather than of the row, so they stay at the edges while the row
    // moves.
    m_startFade = new Fade(background, true, this);
    m_endFade = new Fade(background, false, this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &EdgeFadeScroller::placeFades);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &EdgeFadeScroller::placeFades);
    placeFades();
}

QSize EdgeFadeScroller::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize EdgeFadeScroller::minimumSizeHint() const
{
    // The width may shrink far below the row's, since the rest scrolls; the height may not, as
    // nothing scrolls vertically into view.
    return {80, widget() ? widget()->sizeHint().height() : 0};
}

bool EdgeFadeScroller::fadesStart() const
{
    // When the whole row fits, minimum and maximum are equal and neither edge fades.
    return horizontalScrollBar()->value() > horizontalScrollBar()->minimum();
}

bool EdgeFadeScroller::fadesEnd() const
{
    return horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
}

void EdgeFadeScroller::wheelEvent(QWheelEvent *event)
{
    const QPoint d = event->angleDelta();
    QScrollBar *bar = horizontalScrollBar();
    // A usual wheel notch down gives y = -120, so the bar moves 30 to the right; setValue clamps
    // at the ends. Horizontal movement takes precedence over vertical.
    bar->setValue(bar->value() - (d.x() != 0 ? d.x() : d.y()) / 4);
    event->accept();
}

void EdgeFadeScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeFades();
}

bool EdgeFadeScroller::viewportEvent(QEvent *event)
{
    // The base class handles the event first, so the fades are placed from its updated state.
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        placeFades();
    return handled;
}

void EdgeFadeScroller::placeFades()
{
    // Narrow strips get narrower fades: at width 80 each takes 20, and from 112 on the full 28.
    const int w = std::min(kFadeWidth, width() / 4);
    m_startFade->setGeometry(0, 0, w, height());
    m_endFade->setGeometry(width() - w, 0, w, height());
    m_startFade->setVisible(fadesStart());
    m_endFade->setVisible(fadesEnd());
    m_startFade->raise();
    m_endFade->raise();
}
