/*
 * Shows the business modules as a card of row buttons and keeps the chosen one in step with the
 * keychain. A click runs choose(), which moves the selection and the check mark first and then
 * starts the store() coroutine to write in the background. The answer either announces the change
 * or puts the selection back to what the keychain holds and posts an error notice. The check marks
 * follow m_selected alone: refresh() copies it onto the rows, which do not check themselves.
 */
#include "settings/views/BusinessModulePicker.h"

#include "session/KeychainManager.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/CardSection.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SettingsRow.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QColor iconColor(ModuleOption option)
{
    switch (option) {
    case ModuleOption::none:
        return ui::Color::textSecondary();
    case ModuleOption::restaurant:
        return ui::Color::alert();
    case ModuleOption::salon:
        return ui::Hue::coral();
    case ModuleOption::dental:
        return ui::Hue::cyan();
    case ModuleOption::veterinary:
        return ui::Hue::orange();
    case ModuleOption::faq:
        return ui::Hue::purple();
    }
    // Reached only by a value outside the enumerators, which gets the same colour as none.
    return ui::Color::textSecondary();
}

// One option: a settings row as the label of a flat button, the check mark
// shown only when chosen, a faint brand wash under the pointer.
class ModuleRow final : public QAbstractButton {
public:
    ModuleRow(ModuleOption option, QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label(option));
        m_check = new SymbolView(QStringLiteral("checkmark.circle.fill"), ui::Color::brand(), ui::Size::icon16);
        m_row = new SettingsRow(symbolName(option), iconColor(option), label(option), std::nullopt,
                                ui::Color::textSecondary(), m_check, this);
        // The row fills the button, so it has to let the mouse through for the button to receive
        // hover and clicks.
        m_row->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_check->setVisible(false);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins({});
        l->addWidget(m_row);
        ui::setPointerCursor(this);
        ui::HoverHighlight::install(this, 0, ui::withOpacity(ui::Color::brand(), 0.05));
        ui::FocusRing::install(this, ui::RingShape::roundedRect, 0);
    }
    // Clicking is choosing: the picker, not the button, decides the check.
    void nextCheckState() override {}
    // setChecked() ends up here, so the mark follows the picker's refresh().
    void checkStateSet() override { m_check->setVisible(isChecked()); }
    QSize sizeHint() const override { return m_row->sizeHint(); }

protected:
    // The child row does the drawing; the button itself adds nothing beneath it.
    void paintEvent(QPaintEvent *) override {}

private:
    SettingsRow *m_row;
    SymbolView *m_check;
};

} // namespace

BusinessModulePicker::BusinessModulePicker(KeychainManager &keychain, Notices &notices, QString selected,
                                           std::function<void()> announce, QWidget *parent)
    : QWidget(parent)
    , m_keychain(keychain)
    , m_notices(notices)
    , m_selected(std::move(selected))
    , m_announce(std::move(announce))
    , m_section(new CardSection(QStringLiteral("Módulo de negocio"),
                                QStringLiteral("El módulo seleccionado aparece como ítem extra en la barra lateral."),
                                this))
{
    setObjectName(QStringLiteral("modulePicker"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    outer->addWidget(m_section);
    QList<QWidget *> rows;
    for (const ModuleOption option : allModuleOptions) {
        auto *row = new ModuleRow(option, nullptr);
        row->setObjectName(QStringLiteral("module-") + rawText(option));
        connect(row, &QAbstractButton::clicked, this, [this, option] { choose(option); });
        m_rows.append(row);
        rows.append(row);
    }
    m_section->addRows(rows);
    refresh();
}

QAbstractButton *BusinessModulePicker::row(ModuleOption option) const
{
    // Rows are indexed by the enum's value, so allModuleOptions must list the options in enum
    // order starting at 0. An index past the end gives null.
    return m_rows.value(qsizetype(option));
}

bool BusinessModulePicker::isChecked(ModuleOption option) const
{
    // A stored key that belongs to no option leaves all the rows unchecked.
    return m_selected == storedKey(option);
}

// The check moves at once; the keyring may take its time (or ask to be unlocked).
void BusinessModulePicker::choose(ModuleOption option)
{
    m_selected = storedKey(option);
    refresh();
    store(m_selected);
}

// The key is taken by value: the coroutine holds its own copy, while m_selected may change during
// the wait.
QCoro::Task<> BusinessModulePicker::store(QString module)
{
    using Key = KeychainManager::Key;
    const quint64 choice = ++m_choice;
    QPointer<BusinessModulePicker> self(this);
    auto pending = module.isEmpty() ? m_keychain.removeAsync(Key::appModule) : m_keychain.setAsync(module, Key::appModule);
    const auto stored = co_await pending;
    // Two quick clicks make choices 1 and 2. When the first answer arrives m_choice is already 2,
    // so it is dropped and only the second may announce or roll back. self is tested first because
    // m_choice is gone once the picker is destroyed.
    if (!self || choice != m_choice)
        co_return;
    if (!stored) {
        m_selected = m_keychain.peek(Key::appModule).value_or(QString());
        refresh();
        Notice notice;
        notice.text = QStringLiteral("No se pudo guardar el módulo de negocio en el llavero del sistema: desbloquéalo y "
                                     "vuelve a intentarlo");
        notice.kind = Notice::Kind::error;
        notice.icon = QStringLiteral("exclamationmark.triangle.fill");
        m_notices.post(notice);
        co_return;
    }
    if (m_announce)
        m_announce();
}

void BusinessModulePicker::refresh()
{
    for (const ModuleOption option : allModuleOptions)
        m_rows[qsizetype(option)]->setChecked(isChecked(option));
}
