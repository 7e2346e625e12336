/*
 * Builds the widgets of the settings forms from a few shared pieces. The row functions set an
 * accessible name and pass through labelled(), which lays out title and control; card() then
 * stacks finished rows on a rounded panel. Controls are created by the caller and reparented here,
 * so they end up owned by the row or card that holds them. Apart from the painted classes the
 * functions keep no state: each call returns a new widget or styles the one it is given.
 */
#include "settings/views/ExtensionSettingsForm.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"
#include "ui/views/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace extform {
namespace {

// A rounded rectangle filled with one colour behind its children.
class RoundedPanel final : public QWidget {
public:
    // The fill is fixed at construction; a different colour needs a new panel.
    RoundedPanel(const QColor &fill, QWidget *parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The corners outside the path are left unpainted, so the parent's background shows
        // through there.
        path.addRoundedRect(QRectF(rect()), ui::Radius::r12, ui::Radius::r12);
        p.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
};

// The icon centred in a circle of the colour at 12 %.
class IconDisc final : public QWidget {
public:
    IconDisc(const QString &icon, const QColor &color, int diameter, int glyph, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_color(color), m_glyph(glyph)
    {
        // The fixed size keeps the disc round, since paintEvent() draws an ellipse over the whole
        // rectangle.
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(m_color, 0.12));
        p.drawEllipse(QRectF(rect()));
        // The icon is requested for the screen's pixel ratio to stay sharp, while the position is
        // in logical units: a glyph of 16 in a disc of 34 starts at (34 - 16) / 2 = 9.
        const QPixmap pm = ui::icon(m_icon, m_color, m_glyph, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - m_glyph) / 2.0, (height() - m_glyph) / 2.0), pm);
    }

private:
    QString m_icon;
    QColor m_color;
    int m_glyph;
};

QWidget *labelled(const QString &title, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    // Room for the control's focus ring, taken from the row's padding.
    h->setContentsMargins(ui::Space::none, ui::Space::s3, ui::Space::s3, ui::Space::s3);
    h->addWidget(label(title, ui::Font::regular14(), ui::Color::textPrimary(), row));
    // The stretch takes the spare width, which pushes the control to the right edge whatever the
    // length of the title.
    h->addStretch(1);
    // Moves the control out of the parent it was created with, so it is deleted together with the
    // row.
    control->setParent(row);
    h->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Texts such as an extension's name come from data, so they are shown literally and not parsed
    // as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, ui::Font::semibold11(), ui::Color::textSecondary(), parent);
    l->setContentsMargins(ui::margins(ui::Space::s4, ui::Space::none));
    return l;
}

QWidget *card(const QList<QWidget *> &rows, QWidget *parent, QMargins rowPadding)
{
    auto *panel = new RoundedPanel(ui::Color::surface(), parent);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins({});
    v->setSpacing(ui::Space::none);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A divider goes before each row but the first, so three rows get two dividers and a
        // single row none. It is added to the panel and not to the holder, which keeps its inset
        // independent of rowPadding.
        if (i > 0)
            v->addWidget(new CardDivider(ui::Space::s16, panel));
        auto *holder = new QWidget(panel);
        auto *h = new QVBoxLayout(holder);
        h->setContentsMargins(rowPadding);
        // The card takes over the row. A caller may keep the pointer, but it is valid only as long
        // as the card.
        rows[i]->setParent(holder);
        h->addWidget(rows[i]);
        v->addWidget(holder);
    }
    return panel;
}

QWidget *toggleRow(const QString &title, ToggleSwitch *toggle, QWidget *parent)
{
    // The visible title is a separate label that is not tied to the control, so assistive tools
    // get the name from here.
    toggle->setAccessibleName(title);
    return labelled(title, toggle, parent);
}

QWidget *textFieldRow(const QString &title, QLineEdit *field, QWidget *parent)
{
    // Right alignment and the limit of 160 keep the value at the row's edge and leave width for
    // the title. This replaces a style sheet the caller has set on the field before.
    styleField(field, Qt::AlignRight, 160);
    field->setAccessibleName(title);
    return labelled(title, field, parent);
}

QWidget *pickerRow(const QString &title, QComboBox *picker, QWidget *parent)
{
    // Only the name is set here; width and look come from stylePicker(), which the caller applies
    // itself.
    picker->setAccessibleName(title);
    return labelled(title, picker, parent);
}

QWidget *fieldRow(QLineEdit *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    // No margins and no title: the field fills the row, and the padding comes from the card around
    // it.
    h->setContentsMargins({});
    field->setParent(row);
    h->addWidget(field, 1);
    return row;
}

void styleField(QLineEdit *field, Qt::Alignment alignment, int maxWidth)
{
    field->setAlignment(alignment | Qt::AlignVCenter);
    field->setFont(ui::Font::regular14());
    field->setFrame(false);
    // Zero or a negative maxWidth leaves the field free to grow with its row.
    if (maxWidth > 0)
        field->setMaximumWidth(maxWidth);
    field->setMinimumHeight(26);
    // The unfocused field already has a transparent bottom border of 1px. Focus only changes its
    // colour, so the text does not jump.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none;"
                                        " border-bottom: 1px solid transparent; padding: 2px 2px; }"
                                        " QLineEdit:focus { border-bottom: 1px solid %2; }")
                             .arg(ui::Color::textSecondary().name(), ui::Color::brand().name()));
}

void stylePicker(QComboBox *picker, int width)
{
    picker->setFixedWidth(width);
    picker->setFont(ui::Font::regular13());
    picker->setMinimumHeight(ui::Size::pickerHeight);
    // The placeholders are numbered in the order of the arguments and some are used more than
    // once, so a new colour belongs at the end of the list. The tint is written with its alpha
    // channel, which the plain name() would drop.
    picker->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 2px 8px; }"
                       " QComboBox:focus { border: 1px solid %4; }"
                       " QComboBox::drop-down { border: none; width: 22px; }"
                       " QComboBox::down-arrow { image: url(%5); width: 11px; height: 11px; }"
                       " QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                       " selection-background-color: %6; selection-color: %2; outline: none; }")
            .arg(ui::Color::surface().name(), ui::Color::textPrimary().name(), ui::Color::border().name(),
                 ui::Color::brand().name(), ui::iconResourcePath(QStringLiteral("chevron.down")),
                 ui::Color::brandTint().name(QColor::HexArgb)));
}

QWidget *switchCard(const QString &icon, const QColor &color, const QString &title, const QString &subtitle,
                    ToggleSwitch *toggle, QWidget *parent)
{
    auto *panel = new RoundedPanel(ui::Color::surface(), parent);
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(ui::margins(ui::Space::s14));
    h->setSpacing(ui::Space::s14);
    h->addWidget(new IconDisc(icon, color, 34, 16, panel), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s2);
    texts->addWidget(label(title, ui::Font::medium14(), ui::Color::textPrimary(), panel));
    QLabel *sub = label(subtitle, ui::Font::regular11(), ui::Color::textSecondary(), panel);
    // Wrapping lets a long subtitle grow downwards; the stretch of 1 below gives the text column
    // the width left between disc and switch.
    sub->setWordWrap(true);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    // The switch becomes a child of the card and takes the title as its accessible name, as in
    // toggleRow().
    toggle->setParent(panel);
    toggle->setAccessibleName(title);
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    return panel;
}

void styleScrollArea(QScrollArea *area)
{
    ui::makeThinScrollBar(area->verticalScrollBar());
}

QWidget *panel(const QColor &fill, QWidget *parent)
{
    // RoundedPanel is private to this file, so other code gets it as a plain QWidget. It has no
    // layout yet; the caller adds one.
    return new RoundedPanel(fill, parent);
}

QWidget *noteRow(const QString &icon, const QColor &color, const QString &text, QWidget *parent)
{
    // One colour serves both the faint background and the full-strength icon, while the text stays
    // in the secondary colour.
    auto *panel = new RoundedPanel(ui::withOpacity(color, 0.08), parent);
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(ui::margins(ui::Space::s12));
    h->setSpacing(ui::Space::s10);
    h->addWidget(new SymbolView(icon, color, ui::Size::icon14, panel), 0, Qt::AlignVCenter);
    QLabel *l = label(text, ui::Font::regular11(), ui::Color::textSecondary(), panel);
    l->setWordWrap(true);
    h->addWidget(l, 1);
    return panel;
}

} // namespace extform
