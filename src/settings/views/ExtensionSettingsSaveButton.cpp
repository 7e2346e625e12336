/*
 * Paints the save button by hand and places a child spinner over the spot of its check mark.
 * setBusy() switches between the two, and the title keeps its position in both states. This works
 * because placeSpinner() and paintEvent() compute the same centred block of glyph, gap and title;
 * a change to one has to be made in the other.
 */
#include "settings/views/ExtensionSettingsSaveButton.h"

#include "ui/Metrics.h"
#include "ui/views/Spinner.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QString kTitle = QStringLiteral("Guardar cambios");
constexpr int kGlyph = ui::Size::icon16;
constexpr int kGap = ui::Space::s8;
} // namespace

ExtensionSettingsSaveButton::ExtensionSettingsSaveButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_spinner(new Spinner(kGlyph, Spinner::tinted(ui::Color::surface()), this))
{
    // paintEvent() draws kTitle and not text(), so setting another text on the button does not
    // change what is seen.
    setText(kTitle);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(ui::Size::rowHeight);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r12);
    // An explicit hide keeps the spinner hidden when the button is shown; otherwise it would
    // appear with its parent.
    m_spinner->hide();
}

void ExtensionSettingsSaveButton::setBusy(bool busy)
{
    // Changes the picture only. Blocking clicks is done by the owner, which disables the button
    // while a save runs.
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    placeSpinner();
    update();
}

void ExtensionSettingsSaveButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeSpinner();
}

void ExtensionSettingsSaveButton::placeSpinner()
{
    const QFontMetrics fm(ui::Font::medium14());
    const int total = kGlyph + kGap + fm.horizontalAdvance(kTitle);
    // With a width of 240 and a block of 140 the spinner starts at 50, where the check mark would
    // be.
    m_spinner->move((width() - total) / 2, (height() - kGlyph) / 2);
}

void ExtensionSettingsSaveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dimming of a disabled button and the 0.85 of a pressed one multiply, and apply to
    // background, glyph and title alike.
    p.setOpacity(ui::enabledOpacity(this) * (isDown() ? 0.85 : 1.0));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), ui::Radius::r12, ui::Radius::r12);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, ui::Color::brand());
    g.setColorAt(1, ui::Color::accent());
    p.fillPath(shape, g);

    const QFontMetrics fm(ui::Font::medium14());
    const int total = kGlyph + kGap + fm.horizontalAdvance(kTitle);
    const int left = (width() - total) / 2;
    if (!m_busy) {
        const QPixmap glyph = ui::icon(QStringLiteral("checkmark.circle.fill"), ui::Color::surface(), kGlyph,
                                       devicePixelRatioF());
        p.drawPixmap(QPointF(left, (height() - kGlyph) / 2.0), glyph);
    }
    p.setFont(ui::Font::medium14());
    p.setPen(ui::Color::surface());
    // The rectangle reaches past the right edge, which does no harm: the text is left-aligned and
    // starts after the glyph.
    p.drawText(QRect(left + kGlyph + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, kTitle);
}
