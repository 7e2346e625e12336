/*
 * Holds shared pieces for sheets: helpers that style labels, fields and dialogs, and three painted
 * widgets. The helpers work through palettes, except for text fields, which use a style sheet.
 * RowButton paints only the face behind child widgets that its users put in, and treats them as
 * one button. ClampedText measures and paints from the same line breaking, so the height it
 * reports matches what it draws. Emblem is a filled disc with a white glyph.
 */
#include "ui/views/SheetKit.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/TextLines.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>

namespace ui {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    setTextColor(l, color);
    return l;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    // Inside a button a label takes the button's text role.
    pal.setColor(QPalette::ButtonText, color);
    widget->setPalette(pal);
}

void setFill(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// The focused border is one pixel thicker and the padding one smaller, so the text does not move:
// 1 + 5 and 2 + 4 both give 6 vertically, 1 + 8 and 2 + 7 both give 9 at the sides. Colours are
// written with their alpha, which the default name format would drop.
QString textFieldStyle(const QColor &border, const QColor &text)
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                          " padding: 5px 8px; color: %3; selection-background-color: %4; }"
                          "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %5; padding: 4px 7px; }")
        .arg(ui::Color::surface().name(QColor::HexArgb), border.name(QColor::HexArgb), text.name(QColor::HexArgb),
             ui::Color::brandTint().name(QColor::HexArgb),
             ui::Color::brandMuted().name(QColor::HexArgb));
}

QLineEdit *textField(const QString &placeholder, const QColor &border, const QColor &text, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setPlaceholderText(placeholder);
    e->setFont(ui::systemFont(ui::FontSize::f13));
    e->setStyleSheet(textFieldStyle(border, text));
    e->setMinimumHeight(ui::Size::fieldHeight);
    return e;
}

void makeSheet(QDialog *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    // The palette is replaced before the fill is set, because setFill edits the current palette
    // and a later replacement would lose its colour.
    dialog->setPalette(ui::appPalette());
    setFill(dialog, ui::Color::surface());
}

} // namespace ui

RowButton::RowButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, m_look.radius > 0 ? ui::RingShape::roundedRect : ui::RingShape::roundedRect,
                           m_look.radius > 0 ? m_look.radius : ui::Radius::r6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Call this after the content is in place, since children added later are not covered. Direct
// children are enough: the attribute also lets clicks on their own descendants through.
void RowButton::sealContent()
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize RowButton::sizeHint() const
{
    // The size follows the content's layout; 40 by 30 is used only while there is none.
    return layout() ? layout()->sizeHint() : QSize(40, 30);
}

QSize RowButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(40, 30);
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    // Half a pixel in on each side puts the one pixel border on whole pixels instead of spreading
    // it over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_look.fill;
    if (m_hover && isEnabled() && m_look.hover.isValid())
        fill = m_look.hover;
    // Applied after the hover choice, so a press darkens whichever fill is showing. Dividing by
    // 1.04 takes a brightness of 255 to about 245; a fully transparent fill stays transparent.
    if (isDown())
        fill = fill.darker(104);
    p.setPen(m_look.border.alpha() > 0 ? QPen(m_look.border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, m_look.radius, m_look.radius);
}

void RowButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Accepting the key keeps it from travelling up to a dialog, where Return would press the
        // default button.
        event->accept();
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RowButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover = true;
    update();
}

void RowButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    update();
}

void RowButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled row is no target: no hand, no focus.
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        // The face is other widgets: the whole of it fades.
        if (isEnabled()) {
            // The widget owns its effect, so clearing it deletes the fade made while the row was
            // disabled.
            setGraphicsEffect(nullptr);
        } else {
            auto *fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(ui::kDisabledOpacity);
            setGraphicsEffect(fade);
        }
    }
}

ClampedText::ClampedText(const QString &text, const QFont &font, const QColor &color, int lines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_lines(lines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The new text may break into a different number of lines, so the layout has to ask for the
    // size again; a repaint alone would keep the old height.
    updateGeometry();
    update();
}

QStringList ClampedText::linesFor(int width) const
{
    return ui::wrappedLines(m_text, m_font, width, m_lines).lines;
}

// Asks for the width of the unbroken text, up to 400. A text 950 wide thus asks for 400 and the
// height of its lines at that width. An empty text is measured at width 1, never 0.
QSize ClampedText::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const int natural = int(std::ceil(fm.horizontalAdvance(m_text)));
    const int w = std::min(natural, 400);
    return {w, heightForWidth(std::max(w, 1))};
}

QSize ClampedText::minimumSizeHint() const
{
    // No minimum width and one line of height, so a layout can squeeze the text as far as it
    // needs.
    return {0, int(std::ceil(QFontMetricsF(m_font).lineSpacing()))};
}

int ClampedText::heightForWidth(int width) const
{
    // Counts at least one line, so an empty text still keeps its height. Three lines with a
    // spacing of 16.5 give 49.5, rounded up to 50.
    const qsizetype n = std::max<qsizetype>(1, linesFor(width).size());
    return int(std::ceil(n * QFontMetricsF(m_font).lineSpacing()));
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    const qreal step = QFontMetricsF(m_font).lineSpacing();
    qreal y = 0;
    for (const QString &line : linesFor(width())) {
        p.drawText(QRectF(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

Emblem::Emblem(const QString &symbol, const QColor &fill, int size, int glyph, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_fill(fill)
    , m_size(size)
    , m_glyph(glyph)
{
    setFixedSize(size, size);
}

void Emblem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(QRectF(rect()));
    const qreal ratio = devicePixelRatioF();
    const QPixmap glyph = ui::icon(m_symbol, Qt::white, m_glyph, ratio);
    // Centres the glyph: 16 in a disc of 36 leaves 10 on each side. The whole pixmap is scaled
    // into this box, so its size on screen does not depend on the pixmap's own pixel count.
    const QRectF box((width() - m_glyph) / 2.0, (height() - m_glyph) / 2.0, m_glyph, m_glyph);
    p.drawPixmap(box, glyph, QRectF(glyph.rect()));
}
