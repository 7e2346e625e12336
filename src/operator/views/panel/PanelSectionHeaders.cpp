/*
 * Paints the panel's section headers, title rows and favourites hint by hand, without child
 * widgets. The two foldable headers work alike: setSection stores the section, its chips and the
 * fold state and starts the chevron's turn, and the paint code reads only what was stored. A click
 * or key merely reports the section id through the toggle callback; the header looks different
 * only once setSection is called with the new state. Rectangles used for painting are also used
 * for hit tests and tooltips, so a change of layout moves them together.
 */
#include "operator/views/panel/PanelSectionHeaders.h"

#include "operator/OperatorLayout.h"
#include "operator/views/OperatorDragPayloads.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

bool isOffline(const PanelSection &s)
{
    return s.id == OperatorLayout::offlineSection;
}

// The chevron turned about its centre: 0° folded, 90° unfolded.
void paintChevron(QPainter &p, const QRect &box, int size, qreal angle, qreal dpr)
{
    p.save();
    // With the origin at the box's centre the rotation spins the pixmap in place, which is why it
    // is drawn from minus half its size. The save and restore around it keep the turn from
    // affecting what is painted next.
    p.translate(QRectF(box).center());
    p.rotate(angle);
    p.drawPixmap(QRectF(-size / 2.0, -size / 2.0, size, size),
                 ui::icon(QStringLiteral("chevron.right"), ui::Color::textTertiary(), size, dpr), QRectF());
    p.restore();
}

// Keeps a reference to the header's own angle, so it can be called from the initializer list
// before that field has its value: nothing reads or writes it until the animation runs. The
// animation is a child of the header and goes with it.
QVariantAnimation *makeTurn(QWidget *header, qreal &angle)
{
    auto *turn = new QVariantAnimation(header);
    turn->setDuration(180);
    turn->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(turn, &QVariantAnimation::valueChanged, header, [header, &angle](const QVariant &v) {
        angle = v.toReal();
        header->update();
    });
    return turn;
}

// Turns to the folded state's angle; at once the first time and while animations are off.
void turnTo(QVariantAnimation *turn, qreal &angle, bool folded, bool first)
{
    const qreal target = folded ? 0 : 90;
    // A turn still running is stopped and the new one begins at the angle it had reached. Folding
    // again at 40° therefore goes from 40° to 0° instead of jumping to 90° first.
    turn->stop();
    // No repaint is requested on this path; both setSection methods call update() themselves.
    if (first || !ui::animationsEnabled() || angle == target) {
        angle = target;
        return;
    }
    turn->setStartValue(angle);
    turn->setEndValue(target);
    turn->start();
}

QString foldTooltip(const PanelSection &s, bool folded)
{
    return (folded ? QStringLiteral("Desplegar ") : QStringLiteral("Plegar ")) + s.title;
}

// The focus ring the kit draws, inside the header's own rectangle.
void paintFocus(QPainter &p, const QRect &r)
{
    p.save();
    // Inset by 2 px with a 2 px pen, the stroke covers 1 to 3 px from the edge and stays inside
    // the header.
    p.setPen(QPen(ui::withOpacity(ui::Color::brand(), 0.55), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), ui::Radius::r8, ui::Radius::r8);
    p.restore();
}

} // namespace

// ---- GridSectionHeader ----

GridSectionHeader::GridSectionHeader(std::function<void(const QString &)> onToggle, QWidget *parent)
    : QAbstractButton(parent)
    , m_turn(makeTurn(this, m_angle))
{
    setFocusPolicy(Qt::StrongFocus);
    ui::setPointerCursor(this);
    // The id is read when the click happens, not when the connection is made, so one header can be
    // given another section later. QAbstractButton also sends clicked for the Space key, so the
    // keyboard needs no code of its own here.
    connect(this, &QAbstractButton::clicked, this, [this, onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle(m_section.id);
    });
}

void GridSectionHeader::setSection(const PanelSection &section, bool folded)
{
    // An unchanged section leaves a running turn and the current picture alone, so this may be
    // called on every refresh.
    if (section == m_section && folded == m_folded)
        return;
    // Must come before m_section is overwritten: an empty stored id means the header was never
    // filled, and then the chevron takes its angle at once instead of turning as the header
    // appears.
    turnTo(m_turn, m_angle, folded, m_section.id.isEmpty());
    m_section = section;
    m_folded = folded;
    // The offline section shows a line of text where others show chips, and the empty list also
    // turns off the chip tooltips in event().
    m_chips = isOffline(section) ? QList<SectionSummary::Chip>{} : SectionSummary::chips(section, false);
    setToolTip(ui::plainToolTip(foldTooltip(section, folded)));
    setAccessibleName(section.title + QStringLiteral(", ") + QString::number(section.items.size()) +
                      QStringLiteral(" extensiones, ") + (folded ? QStringLiteral("plegado") : QStringLiteral("desplegado")));
    update();
}

QString GridSectionHeader::offlineText() const
{
    if (!isOffline(m_section))
        return {};
    return m_folded ? QStringLiteral("Sin registro SIP · pulsa para verlas") : QStringLiteral("Sin registro SIP");
}

void GridSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Nearly opaque, so that content passing beneath the header does not show through the title.
    p.fillRect(rect(), ui::withOpacity(ui::Color::appBackground(), 0.97));
    const qreal dpr = devicePixelRatioF();
    int x = 16;
    const int cy = height() / 2;
    paintChevron(p, QRect(x, cy - 6, 12, 12), 10, m_angle, dpr);
    x += 12 + 8;

    const QFont title = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14);
    p.setFont(title);
    p.setPen(ui::Color::textPrimary());
    // The title may take at most half the header, leaving the rest to the count and the summary:
    // at 400 px wide it is elided beyond 200 px.
    const int titleW = std::min(QFontMetrics(title).horizontalAdvance(m_section.title) + 2, width() / 2);
    p.drawText(QRect(x, 0, titleW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(m_section.title, Qt::ElideRight, titleW + 1));
    x += titleW + 8;

    const QFont countFont = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    const QString count = QString::number(m_section.items.size());
    const QFontMetrics cm(countFont);
    // The capsule leaves 7 px on each side of the number and grows with its digits.
    const QRectF capsule(x, cy - (cm.height() + 2) / 2.0, cm.horizontalAdvance(count) + 14, cm.height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::surfaceMuted());
    p.drawPath(ui::capsulePath(capsule));
    p.setFont(countFont);
    p.setPen(ui::Color::textSecondary());
    p.drawText(capsule, Qt::AlignCenter, count);
    x = int(capsule.right()) + 8;

    if (isOffline(m_section)) {
        p.setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f10));
        p.setPen(ui::Color::textTertiary());
        p.drawText(QRect(x, 0, width() - x - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, offlineText());
    } else {
        // Remembered for event(), which has to turn a pointer position into an offset from the
        // first chip. The start moves with the title's and the count's width, so it is known only
        // after painting.
        m_summaryX = x;
        SectionSummary::paint(p, QRect(x, 0, width() - x - 16, height()), m_chips, false);
    }
    if (hasFocus())
        paintFocus(p, rect());
}

bool GridSectionHeader::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && !m_chips.isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Between chips the tip is empty and the event falls through to QAbstractButton, which
        // shows the fold tooltip set in setSection.
        const QString tip = SectionSummary::tooltipAt(m_chips, false, help->pos().x() - m_summaryX);
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), ui::plainToolTip(tip), this);
            return true;
        }
    }
    return QAbstractButton::event(event);
}

// ---- GroupCardHeader ----

GroupCardHeader::GroupCardHeader(std::function<void(const QString &)> onToggle, QWidget *parent)
    : QWidget(parent)
    , m_onToggle(std::move(onToggle))
    , m_turn(makeTurn(this, m_angle))
{
    // This is a plain widget rather than a button, because a press may become either a click or a
    // drag. Clicks, keys and the focus ring are therefore handled below.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GroupCardHeader::setSection(const PanelSection &section, bool folded)
{
    if (section == m_section && folded == m_folded)
        return;
    // As in the grid header, this relies on the old id and so precedes the assignment.
    turnTo(m_turn, m_angle, folded, m_section.id.isEmpty());
    m_section = section;
    m_folded = folded;
    m_chips = isOffline(section) ? QList<SectionSummary::Chip>{} : SectionSummary::chips(section, true);
    setAccessibleName(section.title + QStringLiteral(", ") + QString::number(section.items.size()) +
                      QStringLiteral(" extensiones, ") + (folded ? QStringLiteral("plegado") : QStringLiteral("desplegado")));
    update();
}

// Places only the symbol and its tooltip; a drag may start from any point of the header.
QRect GroupCardHeader::handleRect() const
{
    return {12, 0, 14, height()};
}

QRect GroupCardHeader::foldButtonRect() const
{
    const QFont title = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14);
    // Keeps back 12 px of margin, 40 px for the count and the width of the chips. At 300 px wide
    // with 60 px of chips, right is 188, the title gets at most 134 px and the button is 151 px
    // wide from x = 34. In a very narrow card the title shrinks to nothing, but the chevron stays
    // clickable.
    const int right = width() - 12 - 40 - SectionSummary::widthFor(m_chips, true);
    const int titleW = std::min(QFontMetrics(title).horizontalAdvance(m_section.title), std::max(0, right - 34 - 20));
    // A little slack: the advance is rounded down and would elide the last letter.
    return {34, 0, 9 + 6 + titleW + 2, height()};
}

void GroupCardHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    const int cy = height() / 2;
    const QRect handle = handleRect();
    p.drawPixmap(QRect(handle.left(), cy - 6, 12, 12),
                 ui::icon(QStringLiteral("line.3.horizontal"), ui::Color::textTertiary(), ui::Size::icon12, dpr));

    const QRect fold = foldButtonRect();
    paintChevron(p, QRect(fold.left(), cy - 5, 10, 10), 9, m_angle, dpr);
    const QFont title = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14);
    p.setFont(title);
    p.setPen(ui::Color::textPrimary());
    // The 15 px are the chevron's 9 and the gap of 6 counted in foldButtonRect; all three numbers
    // belong together.
    const QRect titleRect(fold.left() + 15, 0, fold.width() - 15, height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(m_section.title, Qt::ElideRight, titleRect.width()));

    const QFont countFont = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
    const QString count = QString::number(m_section.items.size());
    const int countW = QFontMetrics(countFont).horizontalAdvance(count);
    p.setFont(countFont);
    p.setPen(ui::Color::textTertiary());
    p.drawText(QRect(width() - 12 - countW, 0, countW + 1, height()), Qt::AlignRight | Qt::AlignVCenter, count);
    const int sw = SectionSummary::widthFor(m_chips, true);
    // Laid out from the right edge inwards. At 300 px wide, a 14 px count starts at 274 and 60 px
    // of chips run from 206, leaving 8 px between them.
    SectionSummary::paint(p, QRect(width() - 12 - countW - 8 - sw, 0, sw, height()), m_chips, true);
    // The ring surrounds the fold button alone, since that is what the keys operate.
    if (hasFocus())
        paintFocus(p, fold.adjusted(-4, 4, 4, -4));
}

bool GroupCardHeader::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString tip;
        if (handleRect().contains(help->pos()))
            tip = QStringLiteral("Arrastra para reordenar el grupo");
        else if (foldButtonRect().contains(help->pos()))
            tip = foldTooltip(m_section, m_folded);
        // The tooltip depends on the spot, so the event is always consumed here, and a tip left
        // from another spot is hidden when the pointer is over neither area.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ui::plainToolTip(tip), this);
        return true;
    }
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::Enter) {
        // The fold button points; the rest of the header is a drag handle.
        const QPoint at = mapFromGlobal(QCursor::pos());
        setCursor(foldButtonRect().contains(at) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    }
    return QWidget::event(event);
}

void GroupCardHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Only noted here: whether this is a drag or a click is decided by the next moves or the
        // release.
        m_pressAt = event->position().toPoint();
        m_pressed = true;
    }
    QWidget::mousePressEvent(event);
}

void GroupCardHeader::mouseMoveEvent(QMouseEvent *event)
{
    // With a start distance of 10, moving 6 px across and 4 px down is enough, as the two are
    // added.
    if (m_pressed && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, so that further moves do not begin a second one and a
        // later release does not count as a click on the fold button.
        m_pressed = false;
        operatordrag::exec(this, DraggableGroup{m_section.id}.toMimeData(), m_pressAt);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void GroupCardHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the flag is reset. The release point must lie in the fold button; a click
    // elsewhere on the header does nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton;
    m_pressed = false;
    if (click && foldButtonRect().contains(event->position().toPoint()) && m_onToggle)
        m_onToggle(m_section.id);
    QWidget::mouseReleaseEvent(event);
}

void GroupCardHeader::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Other keys go on to the base
    // class, which leaves them to the parent.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onToggle) {
        m_onToggle(m_section.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void GroupCardHeader::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void GroupCardHeader::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- PanelHeaderRow ----

PanelHeaderRow::PanelHeaderRow(const QString &symbol, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelHeaderRow::setTexts(const QString &title, const QString &subtitle)
{
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = title;
    m_subtitle = subtitle;
    update();
}

void PanelHeaderRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int cy = height() / 2;
    // The colour follows from the symbol's name: the filled star gets the warning colour, anything
    // else the brand colour.
    const QColor tint = m_symbol == QStringLiteral("star.fill") ? ui::Color::warning() : ui::Color::brand();
    p.drawPixmap(QRect(0, cy - 7, 14, 14), ui::icon(m_symbol, tint, ui::Size::icon14, devicePixelRatioF()));
    int x = 14 + 8;
    const QFont title = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f16);
    p.setFont(title);
    p.setPen(ui::Color::textPrimary());
    const int tw = QFontMetrics(title).horizontalAdvance(m_title);
    p.drawText(QRect(x, 0, tw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    x += tw + 8;
    if (!m_subtitle.isEmpty()) {
        const QFont sub = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
        p.setFont(sub);
        p.setPen(ui::Color::textTertiary());
        // The title is drawn in full and the subtitle is elided to whatever width is left after
        // it.
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(sub).elidedText(m_subtitle, Qt::ElideRight, width() - x));
    }
}

// ---- FavoritesHint ----

namespace {

const QString kHintTitle = QStringLiteral("Fija aquí a las personas a las que más pasas llamadas");
const QString kHintBody = QStringLiteral("Pulsa ⋯ en una ficha → Marcar favorito (o ★ al pasar el ratón). Con las teclas "
                                         "1–9 las llamas o les pasas tu llamada al instante.");

// Takes off the left margin, the 26 px symbol, the gap and the right margin: 400 px leaves 334 for
// text. The floor of 40 keeps the word wrap workable when the width is tiny or not yet set.
int hintTextWidth(int width)
{
    return std::max(40, width - 14 - 26 - 12 - 14);
}

} // namespace

FavoritesHint::FavoritesHint(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth, since the text wraps to more lines as the row narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Measures with the same fonts, text width and 2 px gap as paintEvent; if one changes alone, the
// text is cut off or sits off centre. A title of 18 px and a body of 32 px give 52, plus 28 of
// margins makes 80. The 1000 is just ample height to measure in.
int FavoritesHint::heightForWidth(int width) const
{
    const int tw = hintTextWidth(width);
    const QFontMetrics title(ui::poppinsFont(QFont::Medium, ui::FontSize::f13));
    const QFontMetrics body(ui::poppinsFont(QFont::Normal, ui::FontSize::f11));
    const int textH = title.boundingRect(QRect(0, 0, tw, 1000), Qt::TextWordWrap, kHintTitle).height() + 2 +
                      body.boundingRect(QRect(0, 0, tw, 1000), Qt::TextWordWrap, kHintBody).height();
    return std::max(26, textH) + 28;
}

void FavoritesHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor &orange = ui::Color::warning();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(ui::withOpacity(orange, 0.08));
    QPen dash(ui::withOpacity(orange, 0.3), 1);
    // Dash lengths count in pen widths, so with this 1 px pen they are 5 px on and 5 px off.
    dash.setDashPattern({5, 5});
    p.setPen(dash);
    p.drawRoundedRect(box, ui::Radius::r12, ui::Radius::r12);

    p.drawPixmap(QRect(14, height() / 2 - 13, 26, 26),
                 ui::icon(QStringLiteral("star.circle.fill"), orange, ui::Size::icon26, devicePixelRatioF()));
    const int x = 14 + 26 + 12;
    const int tw = hintTextWidth(width());
    const QFont titleFont = ui::poppinsFont(QFont::Medium, ui::FontSize::f13);
    const QFont bodyFont = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
    const QRect titleR = QFontMetrics(titleFont).boundingRect(QRect(0, 0, tw, 1000), Qt::TextWordWrap, kHintTitle);
    const QRect bodyR = QFontMetrics(bodyFont).boundingRect(QRect(0, 0, tw, 1000), Qt::TextWordWrap, kHintBody);
    // Centres the two texts as one block: in the 80 px row of a 52 px block, the title starts at
    // 14.
    int y = (height() - (titleR.height() + 2 + bodyR.height())) / 2;
    p.setFont(titleFont);
    p.setPen(ui::Color::textPrimary());
    p.drawText(QRect(x, y, tw, titleR.height()), Qt::TextWordWrap | Qt::AlignLeft, kHintTitle);
    y += titleR.height() + 2;
    p.setFont(bodyFont);
    p.setPen(ui::Color::textSecondary());
    p.drawText(QRect(x, y, tw, bodyR.height()), Qt::TextWordWrap | Qt::AlignLeft, kHintBody);
}
