/*
 * Shows a short message in a capsule that slides in, waits and slides out again. setText() drives
 * it all: a text starts the slide and the wait, and the end of the wait calls setText() with
 * nothing. m_text is the current state, while m_painted keeps the last text for drawing during the
 * fade. The clock must be set before a text is shown on screen.
 */
#include "chat/views/sheets/WAToast.h"

#include "platform/Required.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShowEvent>

namespace {

constexpr int kPadX = ui::Space::s16;
constexpr int kPadY = ui::Space::s9;
// A long text wraps at this width rather than crossing the whole screen.
constexpr int kWidestText = 420;
constexpr int kSlide = ui::Space::s12;
constexpr int kFadeMs = 200;

QFont toastFont()
{
    return ui::systemFont(ui::FontSize::f13, QFont::Medium);
}

} // namespace

WAToast::WAToast(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waToast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    hide();
}

void WAToast::setClock(Clock *clock)
{
    m_clock = clock;
}

// The same text again changes nothing and does not extend the wait. A different text during the
// wait replaces the old one without a new slide but gets its full time.
void WAToast::setText(const std::optional<QString> &text)
{
    if (m_text == text)
        return;
    const bool wasShowing = m_text.has_value();
    m_text = text;
    stopWait();
    if (m_text) {
        m_painted = *m_text;
        updateGeometry();
        update();
        if (!wasShowing) {
            show();
            ui::slide(this, QPointF(0, kSlide), 0, QPointF(0, 0), 1, kFadeMs);
        }
        startWait();
    } else {
        ui::slide(this, QPointF(0, 0), 1, QPointF(0, kSlide), 0, kFadeMs, [this] {
            // A new text may have arrived during the fade, and then the toast has to stay.
            if (!m_text)
                hide();
        });
    }
    Q_EMIT textChanged(m_text);
}

void WAToast::startWait()
{
    // Counts only while on screen; a toast under a hidden host waits to be seen.
    stopWait();
    if (!m_text || !isVisible())
        return;
    Clock &clock = required(m_clock, "WAToast: clock");
    m_wait = clock.after(lifetime, this, [this] {
        // The handle has already fired, so it is dropped before setText() gets to cancel it.
        m_wait = {};
        setText(std::nullopt);
    });
}

void WAToast::stopWait()
{
    m_wait.cancel();
    m_wait = {};
}

void WAToast::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Picks up a text that was set while the host was hidden or whose wait hideEvent() stopped.
    if (m_wait.isNull())
        startWait();
}

void WAToast::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Not cleared: the text shows its full time once it is back on screen.
    stopWait();
}

// A width of 0 means no limit from the host: the room is then kWidestText, 420. The result is at
// least 1, even when the padding alone exceeds the width.
int WAToast::textWidthFor(int width) const
{
    const QFontMetricsF fm(toastFont());
    const int natural = int(std::ceil(fm.horizontalAdvance(m_painted)));
    const int room = (width > 0 ? width : kWidestText + 2 * kPadX) - 2 * kPadX;
    return std::max(1, std::min({natural, kWidestText, room}));
}

QRectF WAToast::textRect(int width) const
{
    const QFontMetricsF fm(toastFont());
    const int w = textWidthFor(width);
    return fm.boundingRect(QRectF(0, 0, w, 10000), Qt::AlignHCenter | Qt::TextWordWrap, m_painted);
}

QSize WAToast::sizeHint() const
{
    const QRectF r = textRect(0);
    return {int(std::ceil(r.width())) + 2 * kPadX, int(std::ceil(r.height())) + 2 * kPadY};
}

int WAToast::heightForWidth(int width) const
{
    return int(std::ceil(textRect(width).height())) + 2 * kPadY;
}

void WAToast::paintEvent(QPaintEvent *)
{
    if (m_painted.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    // The capsule hugs the text, centred in whatever width the host gave.
    const int w = std::min(width(), natural.width());
    // Measured at the capsule's own width, which may be narrower than the widget, so the wrapping
    // matches the box drawn.
    const int h = heightForWidth(w);
    const QRectF box((width() - w) / 2.0, (height() - h) / 2.0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::WAPalette::toastFill());
    const qreal radius = std::min(box.height() / 2, qreal(ui::Radius::r18));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(Qt::white);
    p.setFont(toastFont());
    p.drawText(box.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignCenter | Qt::TextWordWrap, m_painted);
}
