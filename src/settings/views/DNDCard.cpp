/*
 * Builds the do-not-disturb card and keeps it in step with the manager. A press on the switch goes
 * to the manager, and the manager's change signals lead back to refresh(), which sets icon, text,
 * switch and spinner together from its state. Showing the card also starts a load. Both calls into
 * the manager are coroutines, so the card may be gone before an answer arrives; weak pointers
 * cover that.
 */
#include "settings/views/DNDCard.h"

#include "settings/DNDManager.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardFrame.h"
#include "ui/views/IconTile.h"
#include "ui/views/Spinner.h"
#include "ui/views/ToggleSwitch.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    // Plain text format keeps Qt from interpreting markup in a text. The colour goes through the
    // palette, which refresh() later edits in the same way.
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

} // namespace

DNDCard::DNDCard(DNDManager &dnd, std::function<void(const QString &)> onError, QWidget *parent)
    : QWidget(parent)
    , m_dnd(dnd)
    , m_onError(std::move(onError))
    , m_card(new CardFrame(ui::Radius::r16, this))
{
    setObjectName(QStringLiteral("dndCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    outer->addWidget(m_card);
    auto *content = new QWidget(m_card);
    m_card->contentLayout()->addWidget(content);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(ui::margins(ui::Space::s20));
    row->setSpacing(ui::Space::s16);
    m_icon = makeIconCircle(QStringLiteral("bell.slash"), ui::Color::textSecondary(), ui::Size::iconCircle, content);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s3);
    auto *title = textLabel(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14), ui::Color::textPrimary(), content);
    title->setText(QStringLiteral("No molestar"));
    texts->addWidget(title);
    m_state = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f12), ui::Color::textSecondary(), content);
    m_state->setObjectName(QStringLiteral("dndState"));
    m_state->setWordWrap(true);
    texts->addWidget(m_state);
    row->addLayout(texts, 1);
    m_spinner = new Spinner(ui::Size::icon18, Spinner::tinted(ui::Color::alert()), content);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_toggle = new ToggleSwitch(ui::Color::alert(), content);
    m_toggle->setObjectName(QStringLiteral("dndToggle"));
    m_toggle->setAccessibleName(QStringLiteral("No molestar"));
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    connect(m_toggle, &ToggleSwitch::toggleRequested, this, &DNDCard::requestToggle);

    connect(&m_dnd, &DNDManager::isEnabledChanged, this, &DNDCard::refresh);
    connect(&m_dnd, &DNDManager::isBusyChanged, this, &DNDCard::refresh);
    // Has to come last: it dereferences the icon, state label, switch and spinner built above. The
    // signals report later changes only, so the first state is read here.
    refresh();
}

void DNDCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and start no load.
    if (event->spontaneous())
        return;
    // Reads the PBX once per link; the manager itself skips later loads.
    [](QPointer<DNDManager> dnd) -> QCoro::Task<> {
        // The pointer arrives as a parameter, not a capture: parameters are copied into the
        // coroutine frame, while captures would die with the temporary lambda at the first
        // suspension.
        if (dnd)
            co_await dnd->loadDND();
    }(&m_dnd);
}

void DNDCard::requestToggle()
{
    [](QPointer<DNDCard> self, QPointer<DNDManager> dnd) -> QCoro::Task<> {
        if (!dnd)
            co_return;
        const std::optional<QString> error = co_await dnd->toggleDND();
        // The card may have been destroyed during the wait, so it is tested before its callback is
        // used. An empty optional means there is nothing to report.
        if (self && error && self->m_onError)
            self->m_onError(*error);
    }(this, &m_dnd);
}

void DNDCard::refresh()
{
    const bool on = m_dnd.isEnabled();
    const QString symbol = on ? QStringLiteral("bell.slash.fill") : QStringLiteral("bell.slash");
    // The icon widget is rebuilt only when the symbol differs, so a change of the busy state alone
    // leaves it in place.
    if (m_icon->iconName() != symbol) {
        auto *replacement = makeIconCircle(symbol, on ? ui::Color::alert() : ui::Color::textSecondary(), 44,
                                           m_icon->parentWidget());
        // replaceWidget() returns the old layout item, which the caller owns, hence the delete.
        // The old icon itself is not deleted by the layout and goes separately; a pointer taken
        // from icon() earlier is stale after this.
        delete m_icon->parentWidget()->layout()->replaceWidget(m_icon, replacement);
        m_icon->deleteLater();
        m_icon = replacement;
    }
    m_state->setText(on ? QStringLiteral("Activado — no recibirás llamadas en la extensión")
                        : QStringLiteral("Desactivado — llamadas entrantes normales"));
    QPalette pal = m_state->palette();
    pal.setColor(QPalette::WindowText, on ? ui::Color::alert() : ui::Color::textSecondary());
    m_state->setPalette(pal);
    m_toggle->setChecked(on);
    const bool busy = m_dnd.isBusy();
    // Switch and spinner take turns in the row: while the manager is busy the switch is hidden and
    // cannot be pressed again.
    m_toggle->setVisible(!busy);
    m_spinner->setVisible(busy);
}
