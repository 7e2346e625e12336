/*
 * Builds a modal form for one forwarding rule and hands the result to the model only when it is
 * applied. The constructor copies the rule into m_destination, m_timeout and m_enabled, and the
 * controls' signals write to those copies. The "Aplicar" button and Ctrl+Return both end in
 * apply(), which passes the copies on and closes. Titles and icon come from
 * ForwardingRuleRow::textsFor().
 */
#include "settings/views/RuleEditorSheet.h"

#include "settings/ForwardingViewModel.h"
#include "settings/views/ExtensionSettingsForm.h"
#include "settings/views/ForwardingRuleRow.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/IconTile.h"
#include "ui/views/PillButton.h"
#include "ui/views/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

const QList<int> &RuleEditorSheet::timeoutChoices()
{
    // One list for the whole program, so the returned reference stays valid.
    static const QList<int> choices{5, 10, 15, 20, 25, 30, 45, 60};
    return choices;
}

RuleEditorSheet::RuleEditorSheet(ForwardingViewModel &vm, ForwardingType ruleType, QWidget *parent)
    : QDialog(parent)
    , m_vm(vm)
    , m_ruleType(ruleType)
    , m_enabledSwitch(new ToggleSwitch(ui::Color::coral(), this, ToggleSwitch::Mode::flips))
    , m_destinationField(new QLineEdit(this))
    , m_apply(new PillButton(QStringLiteral("Aplicar"), ui::Color::brand(), true, false, this))
    , m_cancel(new PillButton(QStringLiteral("Cancelar"), ui::Color::textSecondary(), false, false, this))
{
    const ForwardingRuleRow::Texts texts = ForwardingRuleRow::textsFor(ruleType);
    setWindowTitle(texts.editorTitle);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(400, 380);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);

    // The editor starts from the model's first rule of its type.
    for (const ForwardingRule &rule : vm.rules()) {
        if (rule.type != ruleType)
            continue;
        // Without a rule of this type the member defaults stand: no destination, 20 seconds,
        // switched off.
        m_destination = rule.destination;
        // A rule without a time starts at 20, which is also one of the choices, so the picker has
        // something to select.
        m_timeout = rule.timeout.value_or(20);
        m_enabled = rule.enabled;
        break;
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, ui::Color::surface());
    header->setPalette(hp);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(ui::margins(ui::Space::s20, ui::Space::s14));
    hl->setSpacing(ui::Space::s12);
    hl->addWidget(new IconTile(texts.icon, ui::Color::coral(), 34, IconTile::Shape::tile, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::Space::s2);
    titles->addWidget(extform::label(texts.editorTitle, ui::Font::semibold16(), ui::Color::textPrimary(), header));
    titles->addWidget(extform::label(texts.description, ui::Font::regular11(), ui::Color::textSecondary(), header));
    hl->addLayout(titles, 1);
    column->addWidget(header);
    column->addWidget(new CardDivider(0, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(ui::margins(ui::Space::s20, ui::Space::s16));
    body->setSpacing(ui::Space::s8);
    // Adds a titled card to the body. It captures locals by reference, so it must not be used
    // after the constructor, for example in a signal handler.
    auto section = [&](const QString &title, QWidget *content) {
        body->addWidget(extform::sectionLabel(title, this));
        QWidget *card = extform::card({content}, this);
        body->addWidget(card);
        body->addSpacing(ui::Space::s6);
    };

    // Set before the signal is connected, so filling in the state does not write back to
    // m_enabled.
    m_enabledSwitch->setOnQuietly(m_enabled);
    connect(m_enabledSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_enabled = on; });
    section(QStringLiteral("Estado"), extform::toggleRow(QStringLiteral("Activado"), m_enabledSwitch, this));

    m_destinationField->setPlaceholderText(QStringLiteral("Número o extensión"));
    m_destinationField->setText(m_destination);
    extform::styleField(m_destinationField, Qt::AlignLeft, -1);
    // textEdited fires for the user's typing only: calling setText() on the field from code
    // changes what is shown but not m_destination, and so not what is applied.
    connect(m_destinationField, &QLineEdit::textEdited, this, [this](const QString &text) { m_destination = text; });
    section(QStringLiteral("Destino"), extform::fieldRow(m_destinationField, this));

    if (ruleType == ForwardingType::noAnswer) {
        m_timeoutPicker = new QComboBox(this);
        for (int seconds : timeoutChoices())
            m_timeoutPicker->addItem(QString::number(seconds) + QStringLiteral(" segundos"), seconds);
        // A time the PBX holds that is not a choice shows no choice and
        // is applied unchanged.
        m_timeoutPicker->setCurrentIndex(m_timeoutPicker->findData(int(m_timeout)));
        extform::stylePicker(m_timeoutPicker, 140);
        // activated fires only when the user picks an entry, so the setCurrentIndex() above leaves
        // m_timeout as it is, even with index -1.
        connect(m_timeoutPicker, &QComboBox::activated, this,
                [this](int index) { m_timeout = m_timeoutPicker->itemData(index).toInt(); });
        section(QStringLiteral("Tiempo sin respuesta"),
                extform::pickerRow(QStringLiteral("Segundos"), m_timeoutPicker, this));
    }
    auto *note = extform::label(QStringLiteral("Los cambios se aplican directamente en la centralita."),
                             ui::Font::regular11(), ui::Color::textTertiary(), this);
    note->setWordWrap(true);
    body->addWidget(note);
    body->addStretch(1);
    column->addLayout(body, 1);
    column->addWidget(new CardDivider(0, this));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(ui::margins(ui::Space::s16));
    buttons->setSpacing(ui::Space::s10);
    buttons->addStretch(1);
    m_cancel->setToolTip(QStringLiteral("Cancelar (Esc)"));
    m_apply->setToolTip(QStringLiteral("Aplicar (") + QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)
                        + QStringLiteral(")"));
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QAbstractButton::clicked, this, &RuleEditorSheet::apply);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
}

void RuleEditorSheet::apply()
{
    m_vm.setRuleEnabled(m_ruleType, m_enabled);
    // The destination goes out as typed. Only the no-answer rule sends a time; for other types
    // m_timeout still holds a number, such as the default 20, that must not reach the rule.
    m_vm.updateRule(m_ruleType, m_destination,
                    m_ruleType == ForwardingType::noAnswer ? std::optional<qint64>(m_timeout) : std::nullopt);
    accept();
}

void RuleEditorSheet::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the one on the number pad; both count.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tests for Ctrl among the modifiers instead of comparing them all, as the number pad's Enter
    // brings a keypad modifier of its own.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        apply();
        return;
    }
    // Return alone neither applies nor closes: what was typed stays.
    if (enter)
        return;
    // The remaining keys keep QDialog's handling, where Escape rejects the dialog. Return must not
    // get this far, as QDialog would press the default button.
    QDialog::keyPressEvent(event);
}
