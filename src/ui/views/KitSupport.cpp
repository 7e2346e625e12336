/*
 * Collects drawing, animation and styling helpers for the kit's widgets. One global switch turns
 * motion off, and the animated helpers then skip their animation. Fader runs a value between 0 and
 * 1, HoverHighlight uses it to paint behind a widget from an event filter, and FocusRing is a
 * separate widget that follows its control. Fades and slides work through graphics effects: a
 * widget holds one at a time, so setting a new one deletes the old, and an animation parented to
 * it ends as well.
 */
#include "ui/views/KitSupport.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QWidget>

namespace ui {

namespace {
// Read when an animation is about to start, so turning it off does not stop those already running.
bool gAnimations = true;
} // namespace

void setAnimationsEnabled(bool enabled)
{
    gAnimations = enabled;
}

bool animationsEnabled()
{
    return gAnimations;
}

Fader::Fader(QWidget *target, int durationMs, QEasingCurve curve) : QObject(target), m_target(target)
{
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(curve);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Set before the signal, so a slot that asks for value() gets the number it was sent.
        m_value = v.toReal();
        Q_EMIT valueChanged(m_value);
        if (m_target)
            m_target->update();
    });
}

void Fader::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    const qreal end = on ? 1.0 : 0.0;
    m_animation.stop();
    // Nobody would see a hidden target fade, so it goes to the end at once. The signal is still
    // sent, because listeners rely on it for the final value.
    if (!animationsEnabled() || !m_target || !m_target->isVisible()) {
        m_value = end;
        Q_EMIT valueChanged(m_value);
        if (m_target)
            m_target->update();
        return;
    }
    // From the current value: a pointer that leaves at 0.3 fades from 0.3 down to 0, over the full
    // duration.
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(end);
    m_animation.start();
}

void fadeIn(QWidget *widget, int durationMs, QEasingCurve curve)
{
    if (!animationsEnabled())
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    // Transparent before it is attached, so the widget is not painted in full for a moment first.
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    playEffect(widget, effect, durationMs, curve, true, [effect](qreal t) { effect->setOpacity(t); }, {});
}

void fadeOut(QWidget *widget, int durationMs, QEasingCurve curve, std::function<void()> done)
{
    // Set ahead of the early return too, so a widget on its way out takes no more clicks in either
    // case. It is not cleared here.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!animationsEnabled() || !widget->isVisible() || durationMs <= 0) {
        // Here `done` runs before fadeOut() returns, while after an animation it runs later from
        // the event loop; callers must cope with both.
        if (done)
            done();
        return;
    }
    // From wherever a fade in still running had got to.
    const auto *before = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    // Read out now, because setGraphicsEffect() below deletes the old effect. A fade in that had
    // reached 0.6 fades out from 0.6.
    const qreal from = before ? before->opacity() : 1.0;
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect); // ends a fade in still running
    // Owned by the effect, so if another effect replaces this one the animation dies with it and
    // `done` is never called.
    auto *animation = new QVariantAnimation(effect);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    animation->setStartValue(from);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &v) { effect->setOpacity(v.toReal()); });
    // Queued: `done` may delete the widget, and this animation with it.
    QObject::connect(
        animation, &QVariantAnimation::finished, widget, [done = std::move(done)] {
            if (done)
                done();
        },
        Qt::QueuedConnection);
    animation->start();
}

void dissolve(QWidget *area, const QString &pictureName, int durationMs, QEasingCurve curve,
              const std::function<void()> &change)
{
    QWidget *parent = area->parentWidget();
    QLabel *before = nullptr;
    if (parent) {
        // Pictures left from an earlier dissolve go first, so quick changes in a row do not pile
        // up. Only direct children with this name are touched.
        qDeleteAll(parent->findChildren<QLabel *>(pictureName, Qt::FindDirectChildrenOnly));
        if (animationsEnabled() && area->isVisible() && durationMs > 0) {
            before = new QLabel(parent);
            before->setObjectName(pictureName);
            before->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // On the screen's own background, as it was seen.
            before->setAutoFillBackground(true);
            before->setPalette(parent->palette());
            // Must be taken before change() runs, as it is the old look that fades away.
            before->setPixmap(area->grab());
            before->setGeometry(area->geometry());
            // Only a picture: clicks meanwhile reach what it fades into.
            before->setAttribute(Qt::WA_TransparentForMouseEvents);
            before->show();
            before->raise();
        }
    }
    // Runs in any case, with or without a picture, so the new content is already in place beneath
    // the old when the fade starts.
    change();
    if (before)
        fadeOut(before, durationMs, curve, [before] { before->deleteLater(); });
}

void SlideFadeEffect::setState(QPointF offset, qreal opacity)
{
    if (offset == m_offset && qFuzzyCompare(opacity, m_opacity))
        return;
    m_offset = offset;
    m_opacity = opacity;
    // The area the effect covers can move with the offset, and Qt has to hear of it before the
    // repaint.
    updateBoundingRect();
    update();
}

void SlideFadeEffect::draw(QPainter *painter)
{
    if (m_offset.isNull() && qFuzzyCompare(m_opacity, 1.0)) {
        drawSource(painter);
        return;
    }
    drawPicture(painter, m_opacity, QTransform::fromTranslate(m_offset.x(), m_offset.y()));
}

void slide(QWidget *widget, QPointF fromOffset, qreal fromOpacity, QPointF toOffset, qreal toOpacity,
           int durationMs, std::function<void()> done, QEasingCurve curve)
{
    // True when the slide ends at the widget's own place and full opacity, where no effect is
    // needed.
    const bool toRest = toOffset.isNull() && qFuzzyCompare(toOpacity, 1.0);
    if (!animationsEnabled() || durationMs <= 0) {
        // A slide that ends at rest clears whatever effect is set; otherwise only an earlier
        // slide's effect is removed and another kind stays.
        if (toRest || qobject_cast<SlideFadeEffect *>(widget->graphicsEffect()))
            widget->setGraphicsEffect(nullptr);
        if (done)
            done();
        return;
    }
    auto *effect = new SlideFadeEffect(widget);
    effect->setState(fromOffset, fromOpacity);
    widget->setGraphicsEffect(effect); // deletes a running slide with its animation
    playEffect(widget, effect, durationMs, curve, toRest, [=](qreal t) {
        // From offset (0, 20) and opacity 0 to rest, t = 0.25 gives (0, 15) and 0.25. The values
        // are captured by copy since this runs after slide() has returned.
        effect->setState(fromOffset + (toOffset - fromOffset) * t, mix(fromOpacity, toOpacity, t));
    }, std::move(done));
}

qreal mix(qreal from, qreal to, qreal t)
{
    // Not clamped: from 10 to 20, t = 0.25 gives 12.5, and a curve that overshoots to 1.1 gives
    // 21.
    return from + (to - from) * t;
}

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Each channel is mixed on its own, alpha included, without premultiplying.
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF(), t)),
                            static_cast<float>(mix(from.greenF(), to.greenF(), t)),
                            static_cast<float>(mix(from.blueF(), to.blueF(), t)),
                            static_cast<float>(mix(from.alphaF(), to.alphaF(), t)));
}

void setPointerCursor(QWidget *widget)
{
    widget->setCursor(Qt::PointingHandCursor);
}

HoverHighlight *HoverHighlight::install(QWidget *widget, qreal radius, const QColor &fill)
{
    return new HoverHighlight(widget, radius, fill);
}

// The widget is parent of both this object and the fader, so the caller may ignore what install()
// returns.
HoverHighlight::HoverHighlight(QWidget *widget, qreal radius, const QColor &fill)
    : QObject(widget)
    , m_widget(widget)
    , m_radius(radius)
    , m_fill(fill)
    , m_fader(widget)
{
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool HoverHighlight::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // Qt can send both Enter and HoverEnter for one entry; setOn() ignores the repeat.
        m_fader.setOn(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        m_fader.setOn(false);
        break;
    case QEvent::Paint:
        // Painted before the widget's own paintEvent, so it sits behind.
        if (m_fader.value() > 0) {
            QPainter p(m_widget);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor c = m_fill;
            // Scales the fill's own alpha: a fill at 0.2 is painted at 0.1 half way through the
            // fade.
            c.setAlphaF(c.alphaF() * m_fader.value());
            p.setBrush(c);
            p.drawRoundedRect(QRectF(m_widget->rect()), m_radius, m_radius);
        }
        break;
    default:
        break;
    }
    // The event must go on to the widget; returning true for Paint would suppress its own
    // painting.
    return false;
}

FocusRing *FocusRing::install(QWidget *control, RingShape shape, qreal radius)
{
    return new FocusRing(control, shape, radius);
}

// Placed beside the control and not inside it, because a child is clipped to its parent and the
// ring lies outside the control.
FocusRing::FocusRing(QWidget *control, RingShape shape, qreal radius)
    // Owned by the control until it has a parent, then by that parent.
    : QWidget(control->parentWidget() ? control->parentWidget() : control)
    , m_control(control)
    , m_shape(shape)
    , m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    // The ring usually belongs to the control's parent, so it would otherwise outlive the control.
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
    follow();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusRing::follow()
{
    if (!m_control)
        return;
    QWidget *host = m_control->parentWidget();
    // Ring and control must share a parent, since the geometry below is in the parent's
    // coordinates. setParent() also hides the ring, which setVisible() then settles.
    if (host && parentWidget() != host)
        setParent(host);
    m_visibleRing = host && m_control->hasFocus() && m_control->isVisible();
    // Five pixels more on each side: a 100 x 30 control at (20, 10) gives a 110 x 40 ring at (15,
    // 5). paintEvent() takes the same 5 off again, so change both together.
    setGeometry(m_control->geometry().adjusted(-5, -5, 5, 5));
    setVisible(m_visibleRing);
    // Siblings created later would otherwise cover the ring.
    if (m_visibleRing)
        raise();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintFocusRing(p, QRectF(rect()).adjusted(5, 5, -5, -5), m_shape, m_radius);
}

void paintFocusRing(QPainter &p, const QRectF &control, RingShape shape, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Color::brandMuted(), 2));
    p.setBrush(Qt::NoBrush);
    // The control's outline pushed out by 2, so the 2 px stroke lies 1-3 px outside.
    const QRectF outline = control.adjusted(-2, -2, 2, 2);
    switch (shape) {
    case RingShape::capsule:
        p.drawPath(capsulePath(outline));
        break;
    case RingShape::circle:
        p.drawEllipse(outline);
        break;
    case RingShape::roundedRect:
        p.drawRoundedRect(outline, radius + 3, radius + 3);
        break;
    }
    p.restore();
}

QPainterPath capsulePath(const QRectF &rect)
{
    QPainterPath path;
    // Half the shorter side makes the ends full half circles: 100 x 30 gets a radius of 15, and a
    // square becomes a circle.
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void scaleAbout(QPainter &painter, const QRectF &rect, qreal scale)
{
    const QPointF c = rect.center();
    // Moves the centre to the origin, scales and moves it back, so the centre stays put: around
    // (50, 20) at 0.5, the point (60, 20) lands on (55, 20). The painter keeps the transform, so
    // callers save and restore it themselves.
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
}

QWidget *hairline(Qt::Orientation orientation, const QColor &colour, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    // Only the thickness is fixed; the length is left to the layout.
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(ui::Size::hairline);
    else
        line->setFixedWidth(ui::Size::hairline);
    return line;
}

void makeThinScrollBar(QScrollBar *bar, const QColor &thumb, const QColor &hover)
{
    // An invalid colour asks for the theme's default. The names are written with HexArgb below
    // because the plain form would drop the alpha.
    const QColor t = thumb.isValid() ? thumb : ui::withOpacity(ui::Color::textTertiary(), 0.6);
    const QColor h = hover.isValid() ? hover : ui::Color::textTertiary();
    bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
                                      "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; "
                                      "margin: 0 1px; }"
                                      "QScrollBar::handle:vertical:hover { background: %2; }"
                                      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                           .arg(t.name(QColor::HexArgb), h.name(QColor::HexArgb)));
}

QString plainToolTip(const QString &text)
{
    // Tooltips detect rich text by themselves, so a text that looks like markup is escaped and
    // shown as typed: "<b>" appears as those three characters. Other text is returned unchanged.
    if (!Qt::mightBeRichText(text))
        return text;
    // Laid out as Qt lays out a plain tooltip, on one line but for its own
    // line breaks: rich text would wrap a short name at its "/" and "<".
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Call it after setInformativeText(): the label looked up below exists only once such a text is
// set, and the box's own text format does not cover it. Without the label only the main text is
// changed.
void setPlainTexts(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    // Qt keeps the informative text's label to itself; it is found by name.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
}

} // namespace ui
