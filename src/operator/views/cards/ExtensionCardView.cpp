/*
 * Draws and runs one operator extension card: it turns an inputs value into geometry, a cached
 * picture and live overlays, and turns clicks, menus and drags into console actions. New data
 * enters through setInputs, which replaces m_in and then refreshes layout, subscriptions, picture
 * and selection ring in that order. Painting blits the cached picture and draws the running clock,
 * pulse and ring over it, so a tick or pulse frame does not rebuild the card. Anything that
 * changes the picture's look must go through invalidatePicture. Layout and hit tests share m_g, so
 * relayout has to follow each change of inputs, size or hover.
 */
#include "operator/views/cards/ExtensionCardView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/cards/ExtensionCardLook.h"
#include "operator/views/cards/ExtensionContextMenu.h"
#include "platform/Required.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QCache>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

using extcard::Part;

// A nested type derived from the shared one lets the class hold its layout through a pointer to an
// incomplete type. ExtensionCardLook.h includes the class header, so that header cannot include it
// back.
struct ExtensionCardView::Geometry : extcard::Geometry {};

namespace {

const QString kCallAction = QStringLiteral("Llamar");

// The card reads as one button whose named action calls the extension.
class CardAccessible final : public QAccessibleWidget {
public:
    explicit CardAccessible(ExtensionCardView *card) : QAccessibleWidget(card, QAccessible::Button) {}

    // The cast holds because the factory below builds this interface just for objects reported as
    // ExtensionCardView.
    ExtensionCardView *card() const { return static_cast<ExtensionCardView *>(object()); }

    QStringList actionNames() const override { return QStringList{pressAction(), kCallAction}; }

    // Pressing selects the card, which opens its detail, while the named action dials. A name that
    // matches neither is ignored.
    void doAction(const QString &name) override
    {
        if (name == kCallAction)
            card()->callExtension();
        else if (name == pressAction())
            card()->select();
    }
};

// The card's shadow, painted by a sibling just under it: a card paints only
// inside itself, and a blurred copy from the shadow cache costs one blit
// where a graphics effect would blur the card again on every pulse frame.
class CardHalo final : public QWidget {
public:
    // Room around the card for the blur. A widget cannot paint outside itself, so blur and offset
    // together have to fit in this margin or the shadow is cut off straight.
    static constexpr int margin = ui::Space::s14;

    explicit CardHalo(QWidget *parent)
        : QWidget(parent)
    {
        // The halo reaches past the card over its neighbours' space, so pointer events have to
        // pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setShadow(const QColor &color, qreal blur, qreal offsetY, qreal radius)
    {
        // applyShadow runs on every move, resize and input change; unchanged values must not cost
        // a repaint.
        if (color == m_color && blur == m_blur && offsetY == m_offsetY && radius == m_radius)
            return;
        m_color = color;
        m_blur = blur;
        m_offsetY = offsetY;
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF card = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
        // The card covers the middle; only the rim shows.
        const int inner = int(m_radius);
        // The hole is the card shrunk by its radius, not the card itself, so the shadow still
        // shows behind the rounded corners. With a radius of 12.5 the hole starts 12 pixels inside
        // each edge.
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(card.toRect().adjusted(inner, inner, -inner, -inner))));
        ui::paintSoftShadow(p, card, m_radius, m_color, m_blur, QPointF(0, m_offsetY));
    }

private:
    QColor m_color;
    qreal m_blur = 0;
    qreal m_offsetY = 0;
    qreal m_radius = 0;
};

// The cards' pictures without their running clock or pulse, least recently
// drawn evicted first; the cost is in bytes, so the cache holds about what
// two 4K screens of cards need.
QCache<quint64, QPixmap> &pictureCache()
{
    // Never destroyed: pixmaps must not outlive the application object.
    static auto *cache = new QCache<quint64, QPixmap>(64 * 1024 * 1024);
    return *cache;
}

quint64 nextCardSerial()
{
    // Serials start at 1 and are not reused, so a new card can never find the picture of a
    // destroyed one, as could happen with its address as the key. The counter has no lock and
    // belongs to the GUI thread.
    static quint64 serial = 0;
    return ++serial;
}

QAccessibleInterface *cardAccessibleFactory(const QString &className, QObject *object)
{
    // Qt asks the factories with the object's class name and then its base class names, so a
    // subclass of the card gets this interface too. Returning null lets Qt go on looking.
    if (className == QLatin1String("ExtensionCardView") && object && object->isWidgetType())
        return new CardAccessible(static_cast<ExtensionCardView *>(object));
    return nullptr;
}

} // namespace

// Collects borrowed pointers; nothing here is owned. The ticker and pulse driver are used without
// a null check right into the card's destructor, so both must be set and outlive the card. Console
// and store are checked before use.
ExtensionCardView::Services ExtensionCardView::Services::of(OperatorConsole &console, LiveTicker &ticker, PulseDriver &pulse)
{
    Services s;
    s.console = &console;
    s.store = &console.layoutStore();
    s.service = &console.service();
    s.ticker = &ticker;
    s.pulse = &pulse;
    return s;
}

ExtensionCardView::ExtensionCardView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_g(std::make_unique<Geometry>())
    , m_serial(nextCardSerial())
    , m_pointerGuard(*this, required(services.ticker, "ExtensionCardView: ticker").clock(),
                     [this] { return pressTarget(); })
{
    // Moves without a pressed button are needed to switch the cursor over the buttons.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Hover is drawn through setHovering, so Qt's own repaint on enter and leave is not wanted.
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    // The height is fixed to the size hint, which depends on the inputs; that is why setInputs
    // calls updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A function-local static installs the factory once, with the first card, however many cards
    // follow.
    static const bool accessible = [] {
        QAccessible::installFactory(cardAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    relayout();
}

void ExtensionCardView::callExtension()
{
    if (m_s.console)
        m_s.console->dial(m_in.ext.number);
}

void ExtensionCardView::select()
{
    if (m_s.console)
        ExtensionContextMenu::showDetail(*m_s.console, m_in.ext.number);
}

ExtensionCardView::~ExtensionCardView()
{
    pictureCache().remove(m_serial);
    // The halo is a child of the card's parent, not of the card, so it would stay behind if it
    // were not deleted here.
    delete m_halo.data();
    ticker().unsubscribe(this);
    pulse().unsubscribe(this);
}

LiveTicker &ExtensionCardView::ticker() const
{
    return *m_s.ticker;
}

PulseDriver &ExtensionCardView::pulse() const
{
    return *m_s.pulse;
}

// Names what a press on the card would act on: the extension and its current call. The line break
// keeps the two apart, so 204 with call 7 gives "204", a break and "7", and an idle 204 ends at
// the break. A change of either half counts as a different target.
QString ExtensionCardView::pressTarget() const
{
    const std::optional<LiveCall> call = m_in.ext.primaryCall();
    return m_in.ext.number + QLatin1Char('\n') + (call ? call->id : QString());
}

QDateTime ExtensionCardView::now() const
{
    return ticker().clock().now();
}

// Returns whether anything changed; equal inputs cost no layout or repaint. The old own flag,
// number and press target must be read before m_in is replaced, since the steps after it compare
// old with new.
bool ExtensionCardView::setInputs(const ExtensionCardInputs &inputs)
{
    if (inputs == m_in)
        return false;
    const bool wasOwn = m_in.isOwn;
    const bool sameExtension = inputs.ext.number == m_in.ext.number;
    const QString target = pressTarget();
    m_in = inputs;
    if (pressTarget() != target)
        m_pointerGuard.shownChanged();
    // A card that has become the user's own takes no drops, so a highlight from a drag already
    // over it is cleared.
    if (m_in.isOwn && !wasOwn)
        setDropTargeted(false);
    setToolTip(ui::plainToolTip(extcard::toolTip(m_in)));
    setAccessibleName(extcard::accessibleName(m_in));
    relayout();
    refreshLiveness();
    updateGeometry();
    invalidatePicture();
    // Comes after m_in is replaced, because it reads the new isSelected. Its path without
    // animation requests no repaint and relies on the one from invalidatePicture.
    followSelection(sameExtension);
    return true;
}

// The ring comes and goes with an ease-out of 0.35 s, as the selection's
// spring; a recycled card that now shows another extension shows its ring
// at once.
void ExtensionCardView::followSelection(bool animate)
{
    const qreal target = m_in.isSelected ? 1.0 : 0.0;
    const bool running = m_selectionFade && m_selectionFade->state() == QAbstractAnimation::Running;
    if (!running && m_selection == target)
        return;
    if (!animate || !ui::animationsEnabled() || !isVisible()) {
        if (m_selectionFade)
            m_selectionFade->stop();
        m_selection = target;
        return;
    }
    if (!m_selectionFade) {
        m_selectionFade = new QVariantAnimation(this);
        m_selectionFade->setObjectName(QStringLiteral("cardSelectionFade"));
        m_selectionFade->setDuration(350);
        m_selectionFade->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_selectionFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_selection = v.toReal();
            update();
        });
    }
    m_selectionFade->stop();
    // Starts from the amount now showing, not from 0 or 1, so a change halfway does not jump: a
    // card deselected at 0.6 fades from 0.6 to 0.
    m_selectionFade->setStartValue(m_selection);
    m_selectionFade->setEndValue(target);
    m_selectionFade->start();
}

int ExtensionCardView::preferredHeight(const ExtensionCardInputs &inputs, int width)
{
    return extcard::height(inputs, width);
}

QSize ExtensionCardView::sizeHint() const
{
    // The height depends on the width, so the hint picks a nominal width for the style and works
    // out the height for exactly that.
    const int w = m_in.style == ExtensionCardInputs::Style::person ? 250 : 220;
    return {w, preferredHeight(m_in, w)};
}

QString ExtensionCardView::clockText() const
{
    const std::optional<LiveCall> call = m_in.ext.primaryCall();
    // A ringing call has a start time too, and refreshLiveness fills m_clockText for it, so the
    // ringing case has to be ruled out here.
    if (!call || m_in.ext.isRinging())
        return {};
    return m_clockText;
}

bool ExtensionCardView::isTicking() const
{
    return ticker().isSubscribed(this);
}

bool ExtensionCardView::isPulsing() const
{
    return pulse().isSubscribed(this);
}

void ExtensionCardView::relayout()
{
    static_cast<extcard::Geometry &>(*m_g) = extcard::layout(m_in, m_hovering, QSizeF(size()));
}

// Only a call's running time moves by itself: a ringing card shows no
// time, and its look stays the same however long it rings.
bool ExtensionCardView::needsTicks() const
{
    return m_in.ext.primaryCall() && !m_in.ext.isRinging();
}

// Brings clock text, subscriptions, pulse and shadow in line with the inputs and visibility. It
// can be called again at any time: a hidden card ends up unsubscribed from both drivers, a shown
// one subscribed to just what it needs.
void ExtensionCardView::refreshLiveness()
{
    const QDateTime t = now();
    if (const auto call = m_in.ext.primaryCall())
        m_clockText = LiveClock::text(call->startedAt, t);
    else
        m_clockText.clear();
    const bool shown = isVisible() && window() && window()->isVisible();
    if (shown && needsTicks())
        ticker().subscribe(this);
    else
        ticker().unsubscribe(this);

    const bool ringing = m_in.ext.isRinging();
    if (ringing) {
        // The start is taken only when the pulse is not yet running, so new inputs during the same
        // ringing do not throw the animation back to its beginning.
        if (!m_pulse.isAnimating())
            m_pulseStartMs = pulse().elapsedMs();
        m_pulse.apply(Qt::white, extcard::cornerRadius(m_in), 0.38f, 0.5);
    } else {
        m_pulse.stop();
    }
    if (shown && ringing)
        pulse().subscribe(this, m_pulse, m_pulseStartMs);
    else
        pulse().unsubscribe(this);
    applyShadow();
}

// Repaints just the clock's rectangle, and only when the text differs from the last one. The new
// text is stored even when the card is out of view. A card that no longer needs ticks drops its
// own subscription.
void ExtensionCardView::liveTick(const QDateTime &now)
{
    if (const auto call = m_in.ext.primaryCall(); call && !m_in.ext.isRinging()) {
        const QString text = LiveClock::text(call->startedAt, now);
        if (text != m_clockText) {
            m_clockText = text;
            // A card scrolled out of view repaints nothing; it draws the
            // current time when it comes back.
            const QRect clock = m_g->clock.toAlignedRect();
            if (!visibleRegion().intersected(clock).isEmpty())
                update(clock);
        }
    }
    if (!needsTicks())
        ticker().unsubscribe(this);
}

void ExtensionCardView::applyShadow()
{
    const bool ringing = m_in.ext.isRinging();
    QWidget *parent = parentWidget();
    // Not while its section folds: the shadow would spill past the fold.
    const bool whole = m_revealPart.isEmpty() && m_revealOpacity >= 1;
    // The shadow belongs to hovered or ringing cards that are visible and fully revealed. This is
    // decided anew on every call, so callers just call after changing any of these.
    const bool wanted = (m_hovering || ringing) && parent && isVisible() && whole;
    if (!wanted) {
        if (m_halo)
            m_halo->hide();
        return;
    }
    auto *halo = static_cast<CardHalo *>(m_halo.data());
    // stackUnder works only between siblings, so after the card moves to another parent the old
    // halo is replaced by one under the new parent.
    if (!halo || halo->parentWidget() != parent) {
        delete halo;
        halo = new CardHalo(parent);
        m_halo = halo;
    }
    QColor color = ringing ? extcard::presence(m_in).color : QColor(Qt::black);
    color.setAlphaF(ringing ? 0.5f : 0.14f);
    halo->setShadow(color, m_hovering ? 9 : 6, m_hovering ? 4 : 0, extcard::cornerRadius(m_in));
    const int m = CardHalo::margin;
    // Grown by the same margin that CardHalo takes off again when painting, so the shadow lines up
    // with the card.
    halo->setGeometry(geometry().adjusted(-m, -m, m, m));
    halo->stackUnder(this);
    halo->show();
}

// An empty part means no mask, and the mask is cleared only if one was set before. The cached
// picture stays valid, because the opacity is applied when it is drawn and the mask clips the
// widget.
void ExtensionCardView::setReveal(const QRect &part, qreal opacity)
{
    if (part == m_revealPart && opacity == m_revealOpacity)
        return;
    const bool masked = !part.isEmpty();
    if (masked)
        setMask(part);
    else if (!m_revealPart.isEmpty())
        clearMask();
    m_revealPart = part;
    m_revealOpacity = opacity;
    applyShadow();
    update();
}

bool ExtensionCardView::showsShadow() const
{
    return m_halo && !m_halo->isHidden();
}

void ExtensionCardView::invalidatePicture()
{
    pictureCache().remove(m_serial);
    update();
}

// Returns the card's picture, rendering it if it is missing or was made for another size or pixel
// ratio. The reference points into the shared cache, so use it before anything else is inserted or
// removed. A null pixmap means the picture did not fit, and the caller has to paint directly.
const QPixmap &ExtensionCardView::picture(const QDateTime &now)
{
    const qreal dpr = devicePixelRatioF();
    QPixmap *cached = pictureCache().object(m_serial);
    if (cached && cached->devicePixelRatio() == dpr && cached->size() == size() * dpr)
        return *cached;
    auto *pm = new QPixmap(size() * dpr);
    pm->setDevicePixelRatio(dpr);
    pm->fill(Qt::transparent);
    {
        QPainter p(pm);
        extcard::PaintState state;
        state.hovering = m_hovering;
        state.dropTargeted = m_dropTargeted;
        state.now = now;
        // Clock and ring change more often than the rest and are drawn live in paintEvent; in the
        // picture they would show twice or go stale.
        state.withClock = false;
        state.selection = 0;
        extcard::paint(p, m_in, *m_g, state);
    }
    // Four bytes a pixel: a card of 250 by 80 at ratio 2 is 500 × 160 × 4 = 320,000 bytes, so
    // about 209 such pictures fit in the cache.
    const qsizetype bytes = qsizetype(pm->width()) * pm->height() * 4;
    // The cache owns the pixmap from here on. When insert fails it has already deleted it, so pm
    // must not be touched afterwards.
    if (!pictureCache().insert(m_serial, pm, bytes)) {
        // Larger than the whole cache: draw it this once.
        m_uncached = QPixmap();
        return m_uncached;
    }
    return *pictureCache().object(m_serial);
}

// Paints from the bottom up: picture, clock, pulse, selection ring. The reveal opacity stays set
// on the painter for the overlays as well. A drop target shows neither clock nor ring.
void ExtensionCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QDateTime t = now();
    const QPixmap &pm = picture(t);
    if (m_revealOpacity < 1)
        p.setOpacity(m_revealOpacity);
    if (!pm.isNull()) {
        const bool translucent = (m_in.ext.presence == PresenceState::offline && !m_in.ext.dnd
                                  && !extcard::showsAsService(m_in))
                                 || m_revealOpacity < 1;
        // The radius rounded up plus one spare row, so the curved corners stay inside the blended
        // ends. A radius of 13.5 gives 15, and a card up to 30 high is blended whole.
        const int band = int(std::ceil(extcard::cornerRadius(m_in))) + 1;
        const int w = width();
        const int h = height();
        // At a fractional scale the side edges are partly covered pixels,
        // which only blending draws right.
        const qreal ratio = pm.devicePixelRatio();
        if (translucent || h <= 2 * band || ratio != std::floor(ratio)) {
            p.drawPixmap(0, 0, pm);
        } else {
            // Only the rounded ends are see-through: the band between them
            // is copied, which is several times cheaper than blending.
            const qreal dpr = pm.devicePixelRatio();
            // Source rectangles count in the pixmap's device pixels, target ones in widget units:
            // at ratio 2, 50 rows from row 15 are read as 100 rows from row 30.
            auto source = [dpr](int y, int rows, int width) {
                return QRectF(0, y * dpr, width * dpr, rows * dpr);
            };
            p.drawPixmap(QRectF(0, 0, w, band), pm, source(0, band, w));
            p.drawPixmap(QRectF(0, h - band, w, band), pm, source(h - band, band, w));
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawPixmap(QRectF(0, band, w, h - 2 * band), pm, source(band, h - 2 * band, w));
            // Back to blending before the overlays, which would otherwise overwrite the card with
            // their transparent pixels.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    } else {
        extcard::PaintState state;
        state.hovering = m_hovering;
        state.dropTargeted = m_dropTargeted;
        state.now = t;
        state.withClock = false;
        state.selection = 0;
        extcard::paint(p, m_in, *m_g, state);
    }
    if (!m_dropTargeted)
        extcard::paintClock(p, m_in, *m_g, t);
    if (m_pulse.isAnimating()) {
        p.setRenderHint(QPainter::Antialiasing);
        m_pulse.paint(p, m_g->card, pulse().elapsedMs() - m_pulseStartMs);
        // Back in view after the pulse's frames had passed it by.
        if (isPulsing())
            pulse().subscribe(this, m_pulse, m_pulseStartMs);
    }
    if (!m_dropTargeted)
        extcard::paintSelection(p, m_in, *m_g, m_selection);
}

void ExtensionCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    invalidatePicture();
    // Qt does not move or resize the halo along with the card, as it is a sibling; it has to be
    // placed again here and in moveEvent.
    if (m_halo && m_halo->isVisible())
        applyShadow();
}

void ExtensionCardView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_halo && m_halo->isVisible())
        applyShadow();
}

void ExtensionCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Subscriptions were dropped while hidden and the clock text may be old, so both are brought
    // up to date.
    refreshLiveness();
}

void ExtensionCardView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_halo)
        m_halo->hide();
    ticker().unsubscribe(this);
    // The pulse itself is not stopped, just its frames, so a card shown again while still ringing
    // carries on from the same start time.
    pulse().unsubscribe(this);
}

void ExtensionCardView::setHovering(bool hovering)
{
    // Set before the early return and not cleared on leaving: one hover arms the button for good.
    if (hovering)
        m_moreArmed = true;
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // Hover can bring in the star, so its hit area has to change together with the picture.
    relayout();
    applyShadow();
    invalidatePicture();
}

void ExtensionCardView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    invalidatePicture();
}

void ExtensionCardView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void ExtensionCardView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
    unsetCursor();
}

QRect ExtensionCardView::controlRect(Control control) const
{
    const extcard::Geometry &g = *m_g;
    switch (control) {
    case Control::call: return g.callButton.toAlignedRect();
    case Control::pickup: return g.pickupButton.toAlignedRect();
    case Control::star: return g.star.toAlignedRect();
    case Control::more: return g.more.toAlignedRect();
    case Control::keyBadge: return g.keyBadge.toAlignedRect();
    case Control::ownBadge: return g.ownBadge.toAlignedRect();
    case Control::noteIcon: return g.noteIcon.toAlignedRect();
    case Control::dndIcon: return g.dndIcon.toAlignedRect();
    case Control::noteRow: return g.noteRow.toAlignedRect();
    case Control::clock: return g.clock.toAlignedRect();
    case Control::pill: return g.pill.toAlignedRect();
    }
    return {};
}

// Gives plain text; event() escapes it just before showing.
QString ExtensionCardView::toolTipAt(QPoint pos) const
{
    const QString name = m_in.ext.displayName();
    switch (extcard::partAt(*m_g, pos)) {
    case Part::call: return QStringLiteral("Llamar a ") + name;
    case Part::pickup: return QStringLiteral("Capturar: la llamada sonará en tu teléfono");
    case Part::star:
        return m_in.isFavorite ? QStringLiteral("Quitar de favoritos")
                               : QStringLiteral("Marcar favorito (aparece arriba, teclas 1–9)");
    // The card's own text, not toolTip(): that one is already escaped.
    case Part::more: return m_moreArmed ? QStringLiteral("Más acciones de ") + name : extcard::toolTip(m_in);
    case Part::keyBadge:
        return QStringLiteral("Tecla ") + QString::number(m_in.favoriteKey.value_or(0))
               + QStringLiteral(": llamar (o pasar tu llamada en curso)");
    case Part::ownBadge: return QStringLiteral("Tu extensión");
    case Part::noteIcon: return QStringLiteral("Nota local: ") + m_in.note.value_or(QString());
    case Part::dndIcon: return QStringLiteral("No molestar activo");
    case Part::noteRow: return QStringLiteral("Nota local (solo en este equipo): ") + m_in.note.value_or(QString());
    case Part::none: break;
    }
    return extcard::toolTip(m_in);
}

bool ExtensionCardView::event(QEvent *event)
{
    // Handled here because the text depends on the part under the pointer, while the widget's own
    // tool tip is one text for the whole card.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), ui::plainToolTip(toolTipAt(help->pos())), this);
        return true;
    }
    // The halo still hangs under the old parent and has to follow.
    if (event->type() == QEvent::ParentChange)
        applyShadow();
    return QWidget::event(event);
}

void ExtensionCardView::fillMenu(QMenu &menu) const
{
    ExtensionContextMenu::Services s;
    s.console = m_s.console;
    s.store = m_s.store;
    s.service = m_s.service;
    ExtensionContextMenu::populate(menu, m_in.ext, s);
}

QMenu *ExtensionCardView::openMenu() const
{
    return m_menu.data();
}

void ExtensionCardView::popupMenu(QPoint globalPos)
{
    // At most one menu is open for a card. A closed menu deletes itself, and one still open goes
    // with the card as its child.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    m_menu = menu;
    menu->popup(globalPos);
    Q_EMIT menuOpened(menu);
}

void ExtensionCardView::contextMenuEvent(QContextMenuEvent *event)
{
    popupMenu(event->globalPos());
    event->accept();
}

void ExtensionCardView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position().toPoint();
    // The part is kept so that the release can tell whether it ended where the press began.
    m_pressedPart = int(extcard::partAt(*m_g, event->position()));
    event->accept();
}

void ExtensionCardView::mouseMoveEvent(QMouseEvent *event)
{
    const Part over = extcard::partAt(*m_g, event->position());
    const bool button = over == Part::call || over == Part::pickup || over == Part::star
                        || (over == Part::more && m_moreArmed);
    if (button)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // The distance is horizontal plus vertical, so 6 right and 4 down count as 10.
    if (m_pressPos && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const QPoint from = *m_pressPos;
        // Cleared before the drag starts, so the release that follows is not taken for a click.
        // This also holds for a card without a call, where startDrag does nothing.
        m_pressPos.reset();
        startDrag(from);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

std::optional<DraggableCall> ExtensionCardView::dragPayload() const
{
    const std::optional<LiveCall> call = m_in.ext.primaryCall();
    if (!call)
        return std::nullopt;
    DraggableCall payload;
    payload.callId = call->id;
    payload.fromNumber = m_in.ext.number;
    payload.fromName = m_in.ext.displayName();
    payload.peerName = call->peerName.value_or(call->peerNumber);
    return payload;
}

void ExtensionCardView::startDrag(QPoint pos)
{
    if (const std::optional<DraggableCall> payload = dragPayload())
        operatordrag::exec(this, payload->toMimeData(), pos);
}

void ExtensionCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPos) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressPos.reset();
    const QPointF at = event->position();
    // Releasing outside the card cancels the click.
    if (!rect().contains(at.toPoint()))
        return;
    const Part part = extcard::partAt(*m_g, at);
    // A press on one part and release on another counts as a click on the card's body: pressing
    // call and letting go on the star opens the detail and neither dials nor toggles the
    // favourite.
    activate(part == Part(m_pressedPart) ? int(part) : int(Part::none));
    event->accept();
}

void ExtensionCardView::activate(int which)
{
    const Part part = Part(which);
    const QString number = m_in.ext.number;
    switch (part) {
    case Part::call: callExtension(); return;
    case Part::pickup:
        if (m_s.console)
            m_s.console->pickup(number);
        return;
    case Part::star:
        if (m_s.store)
            m_s.store->toggleFavorite(number);
        return;
    case Part::more:
        // An inert image until the pointer has reached the card once.
        if (m_moreArmed) {
            popupMenu(mapToGlobal(m_g->more.bottomLeft().toPoint() + QPoint(0, 2)));
            return;
        }
        break;
    // Badges, icons and the note row have no action of their own and select the card, as its body
    // does.
    default: break;
    }
    select();
}

void ExtensionCardView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_in.isOwn || !event->mimeData() || !operatordrag::extensionTargetAccepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ExtensionCardView::dragMoveEvent(QDragMoveEvent *event)
{
    // The payload was judged on entering; the highlight holds that answer for the rest of the
    // drag.
    if (m_dropTargeted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ExtensionCardView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void ExtensionCardView::dropEvent(QDropEvent *event)
{
    // Qt sends a drop instead of a leave event, so the highlight must be cleared here, before any
    // early return.
    setDropTargeted(false);
    // Ownership is checked again because setInputs may have changed it since the drag entered.
    if (m_in.isOwn || !m_s.console || !event->mimeData()) {
        event->ignore();
        return;
    }
    if (acceptOperatorDrop(*event->mimeData(), m_in.ext.number, *m_s.console))
        event->acceptProposedAction();
    else
        event->ignore();
}
