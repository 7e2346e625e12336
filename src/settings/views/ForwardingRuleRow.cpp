/*
 * Shows one call forwarding rule as a clickable row with icon, title, subtitle, switch and
 * chevron. The row changes no rule itself: flipping the switch emits enabledToggled, while a click
 * or key press on the row emits editRequested, both carrying the rule's type. The constructor
 * picks colours and subtitle from the rule, and one shared test decides whether the destination or
 * a general description appears.
 */
#include "settings/views/ForwardingRuleRow.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"
#include "ui/views/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Plain text keeps markup characters in a destination name from being rendered. Being transparent
// to the mouse lets clicks on the text reach the row, whose release handler opens the editor.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A disabled rule that still has a destination counts as not showing it, so the row falls back to
// the description.
bool showsDestination(const ForwardingRule &rule)
{
    return rule.enabled && !rule.destination.isEmpty();
}
} // namespace

// `unavailable` leaves the switch and shares the final return, so every path yields texts. Having
// no default label lets compilers warn when a new type is not handled.
ForwardingRuleRow::Texts ForwardingRuleRow::textsFor(ForwardingType type)
{
    switch (type) {
    case ForwardingType::always:
        return {QStringLiteral("arrow.uturn.forward"), QStringLiteral("Desvío siempre"), QStringLiteral("Siempre"),
                QStringLiteral("Desviar todas las llamadas")};
    case ForwardingType::busy:
        return {QStringLiteral("phone.down.fill"), QStringLiteral("Ocupado"), QStringLiteral("Ocupado"),
                QStringLiteral("Desviar cuando la línea está ocupada")};
    case ForwardingType::noAnswer:
        return {QStringLiteral("clock.fill"), QStringLiteral("No contesta"), QStringLiteral("No contesta"),
                QStringLiteral("Desviar si no se contesta a tiempo")};
    case ForwardingType::unavailable:
        break;
    }
    return {QStringLiteral("wifi.slash"), QStringLiteral("No disponible"), QStringLiteral("No disponible"),
            QStringLiteral("Desviar cuando la extensión no está registrada")};
}

ForwardingRuleRow::ForwardingRuleRow(const ForwardingRule &rule, QWidget *parent)
    : QWidget(parent)
    , m_rule(rule)
    , m_switch(new ToggleSwitch(ui::Color::coral(), this, ToggleSwitch::Mode::flips))
{
    const Texts texts = textsFor(rule.type);
    // Lets the row take focus by Tab as well as by click, which keyPressEvent() needs to receive
    // anything.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Editar destino"));
    ui::setPointerCursor(this);
    // Rounded, so the highlight of a card's last row stays inside its corners.
    ui::HoverHighlight::install(this, ui::Radius::r12, ui::Color::brandWash());
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s11));
    row->setSpacing(ui::Space::s12);
    auto *tile = new IconTile(texts.icon, rule.enabled ? ui::Color::coral() : ui::Color::textTertiary(),
                              ui::Size::iconTile,
                              IconTile::Shape::tile, this);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(ui::Space::s2);
    lines->addWidget(label(texts.rowTitle, ui::Font::regular14(), ui::Color::textPrimary(), this));
    // Uses the same test as subtitleText(), so the arrow and coral colour appear only beside a
    // real destination.
    if (showsDestination(rule)) {
        auto *dest = new QHBoxLayout;
        dest->setSpacing(ui::Space::s4);
        auto *arrow = new SymbolView(QStringLiteral("arrow.right"), ui::Color::coral(), ui::Size::icon9, this);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        dest->addWidget(arrow, 0, Qt::AlignVCenter);
        m_subtitle = label(subtitleText(), ui::poppinsFont(QFont::Medium, ui::FontSize::f11), ui::Color::coral(), this);
        dest->addWidget(m_subtitle, 1);
        lines->addLayout(dest);
    } else {
        m_subtitle = label(texts.description, ui::Font::regular11(), ui::Color::textSecondary(), this);
        lines->addWidget(m_subtitle);
    }
    row->addLayout(lines, 1);
    row->addSpacing(ui::Space::s12);

    // The initial state is set before the signal is connected, so building a row can't be mistaken
    // for the user flipping the switch.
    m_switch->setOnQuietly(rule.enabled);
    m_switch->setToolTip(ui::plainToolTip(texts.rowTitle));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { Q_EMIT enabledToggled(m_rule.type, on); });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto *chevron = new SymbolView(QStringLiteral("chevron.right"), ui::Color::textTertiary(), ui::Size::icon11, this);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

// The name is preferred over the raw destination, and the timeout is added for noAnswer alone. A
// noAnswer rule to 200 with timeout 20 and no name gives "200 (20 s)"; the same rule of type busy
// gives "200".
QString ForwardingRuleRow::subtitleText() const
{
    if (!showsDestination(m_rule))
        return textsFor(m_rule.type).description;
    QString text = m_rule.destinationName.value_or(m_rule.destination);
    if (m_rule.type == ForwardingType::noAnswer && m_rule.timeout)
        text += QStringLiteral(" (") + QString::number(*m_rule.timeout) + QStringLiteral(" s)");
    return text;
}

// Acts on release inside the row, so pressing and then dragging off it cancels the edit.
void ForwardingRuleRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        Q_EMIT editRequested(m_rule.type);
    QWidget::mouseReleaseEvent(event);
}

void ForwardingRuleRow::keyPressEvent(QKeyEvent *event)
{
    // A key combined with a modifier is not treated as activation and goes to the base class.
    if (event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT editRequested(m_rule.type);
        // Returning without the base call leaves the event accepted. Otherwise QWidget would
        // ignore it and pass it to the parent, where Return could trigger a dialog's default
        // button.
        return;
    }
    QWidget::keyPressEvent(event);
}
