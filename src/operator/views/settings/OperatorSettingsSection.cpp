/*
 * Builds the operator settings card: pickers, steppers, a switch and two buttons that show and
 * edit the console's stored layout. The controls do not own the settings. A choice copies the
 * layout from the store, changes a field in the copy and hands the whole copy back through
 * setLayout. The way back is refresh, which runs at the end of the constructor and again on
 * layoutChanged and panelChanged, writing the current values into the controls. ValueStepper works
 * the same way on a small scale: a click only emits the wanted number, and the number shown
 * changes when setState is called.
 */
#include "operator/views/settings/OperatorSettingsSection.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/PanelStore.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/CardSection.h"
#include "ui/views/PillButton.h"
#include "ui/views/SettingsRow.h"
#include "ui/views/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The user count from which the panel picks the switchboard by itself.
constexpr int kSwitchboardFrom = 25;

// Builds a picker without items or parent. The colours are read from the theme here, once, and
// baked into the style sheet.
QComboBox *makePicker(const QString &name, const QString &accessible)
{
    auto *picker = new QComboBox;
    picker->setObjectName(name);
    picker->setAccessibleName(accessible);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setFont(ui::Font::regular13());
    picker->setMinimumHeight(ui::Size::pickerHeight);
    // The six arguments go in with one multi-argument arg call, so %1, %2 and %3 can be reused in
    // several rules. The selection tint is written as HexArgb because plain name() would drop its
    // alpha.
    picker->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 2px 26px 2px 8px; }"
                       " QComboBox:focus { border: 1px solid %4; }"
                       " QComboBox::drop-down { border: none; width: 22px; }"
                       " QComboBox::down-arrow { image: url(%5); width: 11px; height: 11px; }"
                       " QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                       " selection-background-color: %6; selection-color: %2; outline: none; }")
            .arg(ui::Color::surface().name(), ui::Color::textPrimary().name(), ui::Color::border().name(),
                 ui::Color::brand().name(), ui::iconResourcePath(QStringLiteral("chevron.down")),
                 ui::Color::brandTint().name(QColor::HexArgb)));
    return picker;
}

// Selects the item that carries the given data. When no item matches, findData returns -1 and the
// current selection stays, where setting index -1 would blank the picker. The data must compare
// equal to what the constructor stored: the int of the enum for view and density, the raw value or
// "auto" for the mode.
void selectData(QComboBox *picker, const QVariant &data)
{
    const int i = picker->findData(data);
    if (i >= 0)
        picker->setCurrentIndex(i);
}

// Serves both the fixed mode items and the word inside the automatic item, so the two cannot
// differ. Anything other than reception reads as Centralita.
QString experienceWord(ConsoleExperience e)
{
    return e == ConsoleExperience::reception ? QStringLiteral("Recepción") : QStringLiteral("Centralita");
}

} // namespace

// ---- ValueStepper ----

ValueStepper::ValueStepper(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_down(new PillButton(QStringLiteral("\u2212"), ui::Color::brand(), false, true, this))
    , m_up(new PillButton(QStringLiteral("+"), ui::Color::brand(), false, true, this))
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins({});
    h->setSpacing(ui::Space::s6);
    m_label->setFont(ui::withTabularDigits(ui::poppinsFont(QFont::Normal, ui::FontSize::f12)));
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves the width of "10:00" so the buttons beside the label stay put while shorter texts
    // change. The tabular digits set above keep equally long numbers equally wide.
    m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(QStringLiteral("10:00")) + 2);
    m_down->setAccessibleName(QStringLiteral("Menos"));
    m_up->setAccessibleName(QStringLiteral("Más"));
    h->addWidget(m_label);
    h->addWidget(m_down);
    h->addWidget(m_up);
    // The click does not touch m_value. The listener has to store the number and call setState,
    // otherwise the next click proposes the same number again.
    connect(m_down, &QAbstractButton::clicked, this, [this] { Q_EMIT stepRequested(stepped(-1)); });
    connect(m_up, &QAbstractButton::clicked, this, [this] { Q_EMIT stepRequested(stepped(1)); });
}

// Takes the value as given, even outside the range; the limits apply to the next step. The text is
// formatted by the caller, so the stepper knows nothing of units.
void ValueStepper::setState(qint64 value, qint64 lower, qint64 upper, qint64 step, const QString &text)
{
    m_value = value;
    m_lower = lower;
    // std::clamp in stepped needs lower <= upper, so an inverted range collapses to the single
    // value lower.
    m_upper = std::max(lower, upper);
    // A step of zero would leave the buttons without effect and a negative one would swap their
    // directions, so the least is 1.
    m_step = std::max<qint64>(1, step);
    m_label->setText(text);
    // A button is off once its limit is reached: with 5 to 120, a value of 5 turns off minus and
    // 120 turns off plus.
    m_down->setEnabled(m_value > m_lower);
    m_up->setEnabled(m_value < m_upper);
}

// Direction is -1 or 1. The clamp shortens the last step: 590 plus 15 with an upper limit of 600
// gives 600, not 605. It also brings an outside value back in: 30 plus 5 in a range of 45 to 300
// gives 45.
qint64 ValueStepper::stepped(int direction) const
{
    return std::clamp(m_value + direction * m_step, m_lower, m_upper);
}

// ---- OperatorSettingsSection ----

std::pair<qint64, qint64> OperatorSettingsSection::criticalRange(qint64 warnSeconds)
{
    // The critical time starts 5 seconds above the warning, but never below 10 or above 300. A
    // warning of 5 gives 10 to 300, one of 20 gives 25 to 300, and one of 298 gives 300 to 300,
    // since 303 is cut to the top.
    constexpr qint64 top = 300;
    return {std::min(std::max<qint64>(10, warnSeconds + 5), top), top};
}

// The store and the console are held by reference, so both must outlive this widget.
OperatorSettingsSection::OperatorSettingsSection(OperatorLayoutStore &store, OperatorConsole &console, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_console(console)
    , m_section(new CardSection(QStringLiteral("Operadora"), QStringLiteral("Se guarda solo en este equipo, por centralita."),
                                this))
    , m_mode(makePicker(QStringLiteral("consoleMode"), QStringLiteral("Modo de la consola")))
    , m_view(makePicker(QStringLiteral("switchboardView"), QStringLiteral("Vista en modo Centralita")))
    , m_density(makePicker(QStringLiteral("cardDensity"), QStringLiteral("Densidad de tarjetas")))
    , m_warn(new ValueStepper)
    , m_critical(new ValueStepper)
    , m_queueWait(new ValueStepper)
    , m_waitingCalls(new ValueStepper)
    , m_sla(new ValueStepper)
    , m_sound(new ToggleSwitch(ui::Color::brand()))
    , m_tips(new PillButton(QStringLiteral("Ver consejos de uso"), ui::Color::brand(), false, false))
    , m_shortcuts(new PillButton(QStringLiteral("Atajos de teclado"), ui::Color::brand(), false, false))
{
    setObjectName(QStringLiteral("operatorSettingsSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    outer->addWidget(m_section);

    // The automatic item must stay at index 0, because refresh rewrites its text by that index. It
    // is added blank and gets its text from the refresh at the end of the constructor.
    m_mode->addItem(QString(), QStringLiteral("auto"));
    for (ConsoleExperience e : allConsoleExperiences)
        m_mode->addItem(experienceWord(e), rawValue(e));
    m_view->addItem(QStringLiteral("Rejilla"), int(PanelViewMode::grid));
    m_view->addItem(QStringLiteral("Columnas"), int(PanelViewMode::columns));
    m_view->addItem(QStringLiteral("Muro"), int(PanelViewMode::wall));
    m_density->addItem(QStringLiteral("Compacta"), int(PanelDensity::compact));
    m_density->addItem(QStringLiteral("Cómoda"), int(PanelDensity::comfortable));
    m_density->addItem(QStringLiteral("Grande"), int(PanelDensity::large));

    m_warn->setObjectName(QStringLiteral("ringWarn"));
    m_critical->setObjectName(QStringLiteral("ringCritical"));
    m_queueWait->setObjectName(QStringLiteral("queueWait"));
    m_waitingCalls->setObjectName(QStringLiteral("waitingCalls"));
    m_sla->setObjectName(QStringLiteral("slaTarget"));
    m_sound->setObjectName(QStringLiteral("queueAlertSound"));
    m_sound->setAccessibleName(QStringLiteral("Sonido al entrar una cola en alerta"));
    m_tips->setObjectName(QStringLiteral("showTips"));
    m_tips->setSymbol(QStringLiteral("lightbulb"));
    m_shortcuts->setObjectName(QStringLiteral("showShortcuts"));
    // A keyboard, not the ⌘ key this desktop's keyboards do not have.
    m_shortcuts->setSymbol(QStringLiteral("keyboard"));

    // The two ring thresholds share one settings row, so their steppers are wrapped in a widget of
    // their own, warning first.
    auto *ring = new QWidget;
    auto *ringLayout = new QHBoxLayout(ring);
    ringLayout->setContentsMargins({});
    ringLayout->setSpacing(ui::Space::s8);
    ringLayout->addWidget(m_warn);
    ringLayout->addWidget(m_critical);

    const QColor &subtitle = ui::Color::textSecondary();
    const QList<QWidget *> rows{
        new SettingsRow(QStringLiteral("rectangle.3.group"), ui::Color::brand(),
                        QStringLiteral("Modo de la consola"),
                        QStringLiteral("Recepción: fichas grandes · Centralita: departamentos y colas"), subtitle,
                        m_mode),
        new SettingsRow(QStringLiteral("square.grid.2x2"), ui::Color::accent(),
                        QStringLiteral("Vista en modo Centralita"), std::nullopt, subtitle, m_view),
        new SettingsRow(QStringLiteral("square.grid.3x3"), ui::Color::sky(),
                        QStringLiteral("Densidad de tarjetas"), std::nullopt, subtitle, m_density),
        new SettingsRow(QStringLiteral("bell.badge"), ui::Color::warning(), QStringLiteral("Llamada sonando"),
                        QStringLiteral("Ámbar y rojo a partir de estos segundos"), subtitle, ring),
        new SettingsRow(QStringLiteral("person.3.sequence.fill"), ui::Color::coral(),
                        QStringLiteral("Cola en alerta"), QStringLiteral("Si la espera máxima llega a…"), subtitle,
                        m_queueWait),
        new SettingsRow(QStringLiteral("person.badge.clock"), ui::Color::coral(),
                        QStringLiteral("…o llamadas en espera"), std::nullopt, subtitle, m_waitingCalls),
        new SettingsRow(QStringLiteral("checkmark.seal"), ui::Color::success(), QStringLiteral("SLA objetivo"),
                        std::nullopt, subtitle, m_sla),
        new SettingsRow(QStringLiteral("speaker.wave.2"), ui::Color::textSecondary(),
                        QStringLiteral("Sonido al entrar una cola en alerta"), QStringLiteral("Un «tin» breve y discreto"),
                        subtitle, m_sound),
    };
    for (int i = 0; i < rows.size(); ++i) {
        m_section->addRow(rows[i]);
        // Dividers between rows are inset to the row text. The one after the last row has no inset
        // and separates the rows from the buttons below.
        m_section->addRow(new CardDivider(i + 1 < rows.size() ? CardDivider::kRowTextInset : 0));
    }
    auto *buttons = new QWidget;
    auto *b = new QHBoxLayout(buttons);
    b->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s12));
    b->setSpacing(ui::Space::s8);
    b->addWidget(m_tips);
    b->addWidget(m_shortcuts);
    b->addStretch(1);
    m_section->addRow(buttons);

    // The pickers use activated, which Qt emits for the user's choice and not for setCurrentIndex.
    // This lets refresh move the selection without writing it back to the store.
    connect(m_mode, &QComboBox::activated, this, &OperatorSettingsSection::chooseMode);
    connect(m_view, &QComboBox::activated, this, &OperatorSettingsSection::chooseView);
    connect(m_density, &QComboBox::activated, this, &OperatorSettingsSection::chooseDensity);
    // Each alert control changes its own field through editAlerts, which starts from the stored
    // alerts, so the other thresholds are kept.
    connect(m_warn, &ValueStepper::stepRequested, this,
            [this](qint64 v) { editAlerts([v](OperatorAlertSettings &a) { a.ringWarnSeconds = v; }); });
    connect(m_critical, &ValueStepper::stepRequested, this,
            [this](qint64 v) { editAlerts([v](OperatorAlertSettings &a) { a.ringCriticalSeconds = v; }); });
    connect(m_queueWait, &ValueStepper::stepRequested, this,
            [this](qint64 v) { editAlerts([v](OperatorAlertSettings &a) { a.queueAlertWaitSeconds = v; }); });
    connect(m_waitingCalls, &ValueStepper::stepRequested, this,
            [this](qint64 v) { editAlerts([v](OperatorAlertSettings &a) { a.queueAlertWaitingCalls = v; }); });
    connect(m_sla, &ValueStepper::stepRequested, this,
            [this](qint64 v) { editAlerts([v](OperatorAlertSettings &a) { a.slaTargetPercent = v; }); });
    connect(m_sound, &ToggleSwitch::toggleRequested, this,
            [this](bool on) { editAlerts([on](OperatorAlertSettings &a) { a.queueAlertSound = on; }); });
    // The tips button first asks for the panel section and then turns the tips on. The shortcuts
    // button below leaves the section as it is.
    connect(m_tips, &QAbstractButton::clicked, this, [this] {
        m_console.navigation().requestSection(SidebarItem::panel);
        m_console.navigation().setShowTips(true);
    });
    connect(m_shortcuts, &QAbstractButton::clicked, this, [this] { m_console.navigation().setShowShortcuts(true); });

    connect(&m_store, &OperatorLayoutStore::layoutChanged, this, &OperatorSettingsSection::refresh);
    // The automatic mode and density follow the panel's size.
    connect(&m_console.panelStore(), &PanelStore::panelChanged, this, &OperatorSettingsSection::refresh);
    // Must come after the items and the connections above: selectData finds nothing in an empty
    // picker, and the steppers get their values and ranges here.
    refresh();
}

// Writes the stored layout and the panel's user count into the controls. It stores nothing, so it
// can run on either signal and as often as needed.
void OperatorSettingsSection::refresh()
{
    m_refreshing = true;
    const OperatorLayout &layout = m_store.layout();
    const int users = m_console.panelStore().panel().userCount;
    // The automatic mode depends on the user count alone: 24 users give reception, 25 give
    // switchboard.
    const ConsoleExperience automatic =
        users < kSwitchboardFrom ? ConsoleExperience::reception : ConsoleExperience::switchboard;
    // The word in brackets tells what automatic means right now, even while a fixed mode is
    // selected.
    m_mode->setItemText(0, QStringLiteral("Automático (") + experienceWord(automatic) + QStringLiteral(")"));
    // An empty experience in the layout stands for the automatic mode.
    selectData(m_mode, layout.experience ? rawValue(*layout.experience) : QStringLiteral("auto"));
    selectData(m_view, int(layout.viewMode));
    // Shows the density in effect for this number of users, as the store works it out, rather than
    // the layout's own density field.
    selectData(m_density, int(m_store.effectiveDensity(users)));
    // The text of item 0 may have changed length, so the picker is sized again.
    m_mode->adjustSize();

    const OperatorAlertSettings &a = layout.alerts;
    const QString s = QStringLiteral(" s");
    m_warn->setState(a.ringWarnSeconds, 5, 120, 5, QString::number(a.ringWarnSeconds) + s);
    // The critical range moves with the warning: raising the warning from 20 to 40 lifts the lower
    // limit from 25 to 45.
    const auto [lower, upper] = criticalRange(a.ringWarnSeconds);
    m_critical->setState(a.ringCriticalSeconds, lower, upper, 5, QString::number(a.ringCriticalSeconds) + s);
    m_queueWait->setState(a.queueAlertWaitSeconds, 15, 600, 15, formatCallDuration(a.queueAlertWaitSeconds));
    m_waitingCalls->setState(a.queueAlertWaitingCalls, 1, 50, 1, QString::number(a.queueAlertWaitingCalls));
    m_sla->setState(a.slaTargetPercent, 50, 100, 5, QString::number(a.slaTargetPercent) + QStringLiteral(" %"));
    m_sound->setOnQuietly(a.queueAlertSound);
    m_refreshing = false;
}

// Works on a copy of the layout, so the store sees the change only through setLayout.
void OperatorSettingsSection::chooseMode(int index)
{
    const QString tag = m_mode->itemData(index).toString();
    OperatorLayout layout = m_store.layout();
    layout.experience = consoleExperienceFromRawValue(tag);
    m_store.setLayout(layout);
}

// The item data is the int the constructor stored from the same enum, which makes the cast back
// valid.
void OperatorSettingsSection::chooseView(int index)
{
    OperatorLayout layout = m_store.layout();
    layout.viewMode = PanelViewMode(m_view->itemData(index).toInt());
    m_store.setLayout(layout);
}

void OperatorSettingsSection::chooseDensity(int index)
{
    OperatorLayout layout = m_store.layout();
    layout.density = PanelDensity(m_density->itemData(index).toInt());
    m_store.setLayout(layout);
    layout.densityChosen = true;
    m_store.setLayout(layout);
}

// The common path for the steppers and the sound switch. The edit runs at once on a copy of the
// layout, which is then stored whole.
void OperatorSettingsSection::editAlerts(const std::function<void(OperatorAlertSettings &)> &edit)
{
    // While refresh is filling the controls, a change they report is just the stored value coming
    // back. Storing it could set off another refresh from within the first.
    if (m_refreshing)
        return;
    OperatorLayout layout = m_store.layout();
    edit(layout.alerts);
    m_store.setLayout(layout);
}
