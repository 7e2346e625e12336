/*
 * Paints a new-message card with a shadow and runs its time on screen. The text decides the card's
 * height, and the same geometry helpers serve sizing, hit testing and painting. Showing the widget
 * starts a wait on the clock, so setClock() has to come before the first show; the wait ends in
 * timeoutElapsed(), which dismisses the banner or waits on while the pointer is over it. A null
 * m_wait means that no wait is running, which setClock() and hideEvent() rely on. Removing the
 * banner is left to the owner's callbacks.
 */
#include "chat/views/sheets/WAInAppBanner.h"

#include "chat/views/sheets/WAAvatar.h"
#include "platform/Required.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int kAvatar = 38;
constexpr int kPad = ui::Space::s12;
constexpr int kGap = ui::Space::s12;
// Room around the card for its shadow (blur 14, 6 down).
constexpr int kShadowX = ui::Space::s14;
// The shadow is moved 6 px down, so it needs 14 - 6 = 8 px above the card and 14 + 6 = 20 px
// below.
constexpr int kShadowTop = ui::Space::s8;
constexpr int kShadowBottom = ui::Space::s20;
constexpr qreal kShadowBlur = 14;
constexpr qreal kShadowDown = 6;
constexpr int kPreviewLines = 2;

QFont titleFont()
{
    return ui::systemFont(ui::FontSize::f13_5, QFont::DemiBold);
}
QFont previewFont()
{
    return ui::systemFont(ui::FontSize::f12_5);
}
QFont timeFont()
{
    return ui::systemFont(ui::FontSize::f11);
}

const QString &nowText()
{
    static const QString text = QStringLiteral("ahora");
    return text;
}

// The preview in at most two lines, the second cut with "…" when more follows.
QStringList previewLines(const QString &text, qreal width)
{
    QStringList out;
    // Line breaks in the message become spaces, so a short first line doesn't use up one of the
    // two lines.
    const QString flat = QString(text).replace(u'\n', u' ');
    QTextLayout layout(flat, previewFont());
    QTextOption option;
    // A word too long for the line, such as a web address, is broken inside instead of running out
    // of its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (out.size() < kPreviewLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line holds no text until it has a width, so its start and length are read only after
        // this.
        line.setLineWidth(width);
        if (out.size() == kPreviewLines - 1) {
            // The last line takes everything to the end of the text, not just what the layout
            // would put on it. Only then can elidedText() tell that more follows and add the "…";
            // a rest that fits comes back whole.
            const QString rest = flat.mid(line.textStart());
            out.append(QFontMetricsF(previewFont()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Trimming drops the space at which the line was broken.
        out.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

} // namespace

WAInAppBanner::WAInAppBanner(const WABanner &banner, std::function<void()> onTap, std::function<void()> onDismiss,
                             QWidget *parent)
    : QWidget(parent)
    , m_banner(banner)
    , m_onTap(std::move(onTap))
    , m_onDismiss(std::move(onDismiss))
    , m_close(PlainButton::withSymbol(QStringLiteral("xmark"), ui::WAPalette::textTertiary(), ui::Size::icon10, this))
{
    setObjectName(QStringLiteral("waInAppBanner"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setToolTip(QStringLiteral("Abrir el chat"));
    ui::setPointerCursor(this);
    m_close->setObjectName(QStringLiteral("bannerClose"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    ui::FocusRing::install(m_close, ui::RingShape::circle);
    m_close->hide();
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    setFixedSize(sizeHint());
}

// The clock is only borrowed and may run on after the banner, so the pending callback is
// withdrawn.
WAInAppBanner::~WAInAppBanner()
{
    m_wait.cancel();
}

// With no wait running this only stores the clock; otherwise the full 5 s start again on the new
// one.
void WAInAppBanner::setClock(Clock *clock)
{
    m_clock = clock;
    if (!m_wait.isNull())
        startTimeout();
}

// An equal banner is ignored. One with the same id but other content is resized and repainted
// while the old wait runs on. Another id also restarts the wait, but only when visible; a hidden
// banner gets its wait from showEvent().
void WAInAppBanner::setBanner(const WABanner &banner)
{
    if (banner == m_banner)
        return;
    const bool another = banner.id != m_banner.id;
    m_banner = banner;
    setFixedSize(sizeHint());
    update();
    if (another && isVisible())
        startTimeout();
}

// The old wait is cancelled first, so two never run side by side.
void WAInAppBanner::startTimeout()
{
    m_wait.cancel();
    Clock &clock = required(m_clock, "WAInAppBanner: clock");
    m_wait = clock.after(timeout, this, [this] { timeoutElapsed(); });
}

// The pointer is looked at only when a wait ends. If it enters at 4.8 s and leaves at 5.7 s, the
// checks at 5.0 and 5.5 s wait on and the one at 6.0 s dismisses.
void WAInAppBanner::timeoutElapsed()
{
    if (m_hovering) {
        Clock &clock = required(m_clock, "WAInAppBanner: clock");
        m_wait = clock.after(hoverRecheck, this, [this] { timeoutElapsed(); });
        return;
    }
    // Cleared before the callback: if the owner hides the banner in it, hideEvent() finds no wait
    // and doesn't dismiss a second time.
    m_wait = {};
    if (m_onDismiss)
        m_onDismiss();
}

void WAInAppBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and doesn't restart the time. hideEvent() leaves the wait running in the same way.
    if (!event->spontaneous())
        startTimeout();
}

void WAInAppBanner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || m_wait.isNull())
        return;
    // Off the screen before its time: the announcement has been seen through.
    m_wait.cancel();
    m_wait = {};
    if (m_onDismiss)
        m_onDismiss();
}

void WAInAppBanner::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // A close button with the keyboard focus stays when the pointer leaves, since hiding it would
    // take the focus away.
    m_close->setVisible(hovering || m_close->hasFocus());
    update();
}

void WAInAppBanner::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

// The close button is a child, so moving onto it doesn't count as leaving the banner.
void WAInAppBanner::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void WAInAppBanner::mousePressEvent(QMouseEvent *event)
{
    // The shadow's margin belongs to the widget but not to the card, so a press there starts no
    // tap. It is accepted all the same and doesn't go on to the parent.
    m_pressed = event->button() == Qt::LeftButton && card().contains(event->position());
    event->accept();
}

void WAInAppBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release both have to fall on the card; dragging off it before letting go cancels
    // the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && card().contains(event->position());
    m_pressed = false;
    event->accept();
    if (tap && m_onTap)
        m_onTap();
}

QRectF WAInAppBanner::card() const
{
    return QRectF(kShadowX, kShadowTop, cardWidth, cardHeight());
}

// Only the left and right edges mean something; top and height are 0. Left is 14 + 12 + 38 + 12 =
// 76 and right 14 + 340 - 12 - 10 - 12 = 320, which leaves 244 px for the text.
QRectF WAInAppBanner::previewRect() const
{
    const qreal left = kShadowX + kPad + kAvatar + kGap;
    // The close button's column stays free whether or not it shows.
    const qreal right = kShadowX + cardWidth - kPad - ui::Size::icon10 - kGap;
    return QRectF(left, 0, right - left, 0);
}

// The taller of avatar and text decides, rounded up to whole pixels. At least one preview line is
// counted, and the card never gets lower than 12 * 2 + 38 = 62 px.
int WAInAppBanner::cardHeight() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF preview(previewFont());
    const int lines = std::max<int>(1, int(previewLines(m_banner.preview, previewRect().width()).size()));
    const qreal text = title.height() + ui::Space::s2 + lines * preview.lineSpacing();
    return kPad * 2 + int(std::ceil(std::max<qreal>(kAvatar, text)));
}

QSize WAInAppBanner::sizeHint() const
{
    return {cardWidth + 2 * kShadowX, kShadowTop + cardHeight() + kShadowBottom};
}

void WAInAppBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeClose();
}

// Called on every resize because the button is centred on the card, whose height changes with the
// preview.
void WAInAppBanner::placeClose()
{
    const QRectF c = card();
    const QSize hint = m_close->sizeHint();
    m_close->setGeometry(int(c.right() - kPad - hint.width()), int(c.center().y() - hint.height() / 2.0),
                         hint.width(), hint.height());
}

void WAInAppBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF c = card();
    const qreal radius = ui::Radius::r14;
    // The shadow comes first so that the white card covers its inner part.
    ui::paintSoftShadow(p, c, radius, ui::WAPalette::cardShadow(), kShadowBlur, QPointF(0, kShadowDown));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(c, radius, radius);
    p.setPen(QPen(ui::WAPalette::cardStroke(), 0.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the 0.5 px outline lies wholly inside the card's edge.
    p.drawRoundedRect(c.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);

    const QRectF avatar(c.left() + kPad, c.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    WAAvatar::paint(p, avatar, m_banner.title, m_banner.channel);

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF previewMetrics(previewFont());
    const QFontMetricsF timeMetrics(timeFont());
    const QStringList lines = previewLines(m_banner.preview, previewRect().width());
    // The sum cardHeight() uses, so the text block can be centred on the card beside the avatar.
    const qreal textHeight = titleMetrics.height() + ui::Space::s2 + std::max<qsizetype>(1, lines.size())
                                                                         * previewMetrics.lineSpacing();
    const qreal left = previewRect().left();
    const qreal right = previewRect().right();
    qreal y = c.center().y() - textHeight / 2;
    const qreal ratio = devicePixelRatioF();

    // First line: mark, name, "ahora".
    const qreal lineMid = y + titleMetrics.height() / 2;
    const int markSize = ui::Size::icon10;
    // The source rectangle counts device pixels: at a ratio of 2 the 10 px mark is read from 20 x
    // 20.
    p.drawPixmap(QRectF(left, lineMid - markSize / 2.0, markSize, markSize),
                 ui::icon(QStringLiteral("message.fill"), ui::WAPalette::green(), markSize, ratio),
                 QRectF(0, 0, markSize * ratio, markSize * ratio));
    const qreal timeWidth = timeMetrics.horizontalAdvance(nowText());
    const qreal nameLeft = left + markSize + ui::Space::s6;
    // The time keeps its full width and the name gets what is left between it and the mark, so a
    // long name is the one to be cut.
    const qreal nameRoom = right - timeWidth - ui::Space::s6 - nameLeft;
    p.setFont(titleFont());
    p.setPen(ui::WAPalette::textPrimary());
    p.drawText(QRectF(nameLeft, y, nameRoom, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(m_banner.title, Qt::ElideRight, nameRoom));
    p.setFont(timeFont());
    p.setPen(ui::WAPalette::textSecondary());
    p.drawText(QRectF(right - timeWidth, y, timeWidth + 1, titleMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
               nowText());
    y += titleMetrics.height() + ui::Space::s2;

    // Second line: the media symbol, then up to two lines of preview.
    qreal previewLeft = left;
    if (m_banner.icon) {
        const int iconSize = ui::Size::icon11;
        p.drawPixmap(QRectF(left, y + (previewMetrics.height() - iconSize) / 2, iconSize, iconSize),
                     ui::icon(*m_banner.icon, ui::WAPalette::textTertiary(), iconSize, ratio),
                     QRectF(0, 0, iconSize * ratio, iconSize * ratio));
        // The symbol stands beside the first line only, but both lines start after it, 11 + 4 = 15
        // px further in.
        previewLeft += iconSize + ui::Space::s4;
    }
    p.setFont(previewFont());
    p.setPen(ui::WAPalette::textSecondary());
    const QStringList shown = previewLines(m_banner.preview, right - previewLeft);
    for (const QString &line : shown) {
        p.drawText(QRectF(previewLeft, y, right - previewLeft + 1, previewMetrics.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += previewMetrics.lineSpacing();
    }
}
