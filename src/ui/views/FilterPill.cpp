/*
 * Paints a capsule button that blends between an unselected and a selected look, with an optional
 * icon before its title and an optional count after it. setSelected() changes the logical state at
 * once and lets the painted look follow, in one step or through an animation that feeds
 * m_selectedLook. A click does not change the selection here, so the owner has to call
 * setSelected(). sizeHint() and paintEvent() add up the same fonts and gaps and have to be changed
 * together.
 */
#include "ui/views/FilterPill.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitAccessible.h"
#include "ui/views/KitSupport.h"

#include <QAccessible>

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kPad = ui::Space::s14;
constexpr int kSpacing = ui::Space::s5;
constexpr int kGlyph = ui::Size::icon10;

QFont titleFont()
{
    return ui::poppinsFont(QFont::Medium, ui::FontSize::f12);
}

QFont countFont()
{
    return ui::withTabularDigits(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f12));
}
} // namespace

FilterPill::FilterPill(const QString &title, std::optional<int> count, const QString &icon, bool selected,
                       QWidget *parent)
    : QAbstractButton((ui::installKitAccessibility(), parent)) // before the base, which may already be asked about
    , m_count(count)
    , m_icon(icon)
    , m_selected(selected)
    , m_selectedLook(selected ? 1.0 : 0.0)
    , m_selection(new QVariantAnimation(this))
    , m_hover(new ui::Fader(this))
{
    m_selection->setObjectName(QStringLiteral("selection"));
    m_selection->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_selection, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_selectedLook = v.toReal();
        update();
    });
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
}

void FilterPill::setSelected(bool selected, int animationMs)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    const qreal end = selected ? 1.0 : 0.0;
    m_selection->stop();
    if (animationMs > 0 && ui::animationsEnabled() && isVisible()) {
        m_selection->setDuration(animationMs);
        // Starts from the look as painted, so a change reversed at 0.4 goes on from 0.4 without a
        // jump.
        m_selection->setStartValue(m_selectedLook);
        m_selection->setEndValue(end);
        m_selection->start();
    } else {
        m_selectedLook = end;
        update();
    }
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // Marks which state changed, not its new value. A reader asks for that through the
        // interface, so m_selected must already be set.
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void FilterPill::setCount(std::optional<int> count)
{
    m_count = count;
    // The count is part of the width and the size policy is fixed, so the layout must ask for
    // sizeHint() again.
    updateGeometry();
    update();
}

QString FilterPill::countText() const
{
    return m_count ? QString::number(*m_count) : QString();
}

QSize FilterPill::sizeHint() const
{
    int w = QFontMetrics(titleFont()).horizontalAdvance(text());
    if (!m_icon.isEmpty())
        w += kGlyph + kSpacing;
    if (m_count)
        w += kSpacing + QFontMetrics(countFont()).horizontalAdvance(countText());
    return {w + 2 * kPad, ui::Size::buttonHeight};
}

void FilterPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    const QPainterPath capsule = ui::capsulePath(r);
    const qreal look = m_selectedLook;
    // The muted capsule is left out only at full selection; in between, the gradient lies over it
    // with `look` as its opacity.
    if (look < 1) {
        p.setBrush(ui::mix(ui::Color::surfaceMuted(), ui::withOpacity(ui::Color::border(), 0.75), m_hover->value()));
        p.drawPath(capsule);
    }
    if (look > 0) {
        const qreal opacity = p.opacity();
        // Multiplied, not replaced, so the opacity from enabledOpacity() still applies; it is put
        // back for the icon and the text.
        p.setOpacity(opacity * look);
        p.setBrush(ui::Gradient::brand());
        p.drawPath(capsule);
        p.setOpacity(opacity);
    }

    const QColor fg = ui::mix(ui::Color::textSecondary(), QColor(Qt::white), look);
    qreal x = kPad;
    if (!m_icon.isEmpty()) {
        p.drawPixmap(QPointF(x, (height() - kGlyph) / 2.0), ui::icon(m_icon, fg, kGlyph, devicePixelRatioF()));
        x += kGlyph + kSpacing;
    }
    p.setPen(fg);
    p.setFont(titleFont());
    const int tw = QFontMetrics(titleFont()).horizontalAdvance(text());
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += tw + kSpacing;
    if (m_count) {
        p.setFont(countFont());
        // The count is fainter than the title: half way through a selection its factor is 0.825,
        // on top of the opacity already set.
        p.setOpacity(p.opacity() * ui::mix(0.75, 0.9, look));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
    }
}

void FilterPill::enterEvent(QEnterEvent *event)
{
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void FilterPill::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}
