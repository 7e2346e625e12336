/*
 * Builds a scrolling column with a header card, a do-not-disturb card, an optional card of
 * conditional rules and a notice, and keeps them in step with the forwarding model. User input
 * goes one way, from switches and editor into the model; the model's signals come back to the
 * update methods, which read its state afresh instead of taking values from the signal. Header,
 * notice and enabled state follow at once, while the rule cards are replaced in a queued call. The
 * constructor has to create m_dndSwitch and m_notice before the first rebuildRules(), which uses
 * both.
 */
#include "settings/views/ForwardingView.h"

#include "session/OwnExtension.h"
#include "settings/ForwardingViewModel.h"
#include "settings/views/ExtensionSettingsForm.h"
#include "settings/views/ForwardingRuleRow.h"
#include "settings/views/RuleEditorSheet.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardFrame.h"
#include "ui/views/CardSection.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SettingsRow.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/Spinner.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/SymbolView.h"
#include "ui/views/ToggleSwitch.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QString kDefaultSubtitle = QStringLiteral("Qué pasa con tus llamadas cuando no las atiendes aquí");

// Sets the flag and the palette together: a child QWidget does not fill its background from the
// Window role unless autoFillBackground is on.
void paintBackground(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    w->setPalette(pal);
}
} // namespace

ForwardingView::ForwardingView(ForwardingViewModel *vm, OwnExtension &own, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_own(own)
{
    // As a child of the page the model would be deleted along with it, which is why the destructor
    // deals with the model before the QObject part is torn down.
    m_vm->setParent(this);
    paintBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    paintBackground(content);
    auto *center = new QHBoxLayout(content);
    center->setContentsMargins({});
    auto *columnWidget = new QWidget(content);
    // The column is centred once the window is wider than this: in 1000 of content width it takes
    // 760 and leaves 120 on each side.
    columnWidget->setMaximumWidth(760);
    center->addWidget(columnWidget, 1);
    m_column = new QVBoxLayout(columnWidget);
    m_column->setContentsMargins(ui::margins(ui::Space::s24));
    m_column->setSpacing(ui::Space::s24);
    scroll->setWidget(content);
    extform::styleScrollArea(scroll);
    outer->addWidget(scroll);

    // Header card: the extension and how many rules are on.
    auto *header = new CardFrame(ui::Radius::r16, columnWidget);
    auto *hrow = new QHBoxLayout;
    hrow->setContentsMargins(ui::margins(ui::Space::s20));
    hrow->setSpacing(ui::Space::s16);
    hrow->addWidget(makeIconCircle(QStringLiteral("arrow.uturn.forward"), ui::Color::coral(), ui::Size::iconCircle,
                                   header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s3);
    m_title = extform::label(QString(), ui::Font::semibold14(), ui::Color::textPrimary(), header);
    m_subtitle = extform::label(QString(), ui::Font::regular12(), ui::Color::textSecondary(), header);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    hrow->addLayout(texts, 1);
    hrow->addSpacing(ui::Space::s12);
    m_spinner = new Spinner(ui::Size::icon16, Spinner::tinted(ui::Color::brand()), header);
    hrow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // A layout of its own keeps the badge's place between spinner and refresh button, because
    // updateHeader() deletes the badge and adds another when the count changes.
    m_badgeSlot = new QVBoxLayout;
    m_badgeSlot->setContentsMargins({});
    hrow->addLayout(m_badgeSlot);
    m_refresh = PlainButton::withSymbol(QStringLiteral("arrow.clockwise"), ui::Color::textSecondary(), ui::Size::icon16,
                                        header);
    m_refresh->setToolTip(QStringLiteral("Actualizar"));
    m_refresh->setAccessibleName(QStringLiteral("Actualizar"));
    connect(m_refresh, &QAbstractButton::clicked, this, &ForwardingView::refresh);
    hrow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    header->contentLayout()->addLayout(hrow);
    m_column->addWidget(header);

    // The switch lives across rebuilds of its card, so keyboard focus stays on it.
    m_dndSwitch = new ToggleSwitch(ui::Color::alert(), this, ToggleSwitch::Mode::flips);
    m_dndSwitch->setAccessibleName(QStringLiteral("No molestar"));
    // The page keeps no do-not-disturb state of its own: the switch writes to the model here, and
    // dndEnabledChanged reads it back below.
    connect(m_dndSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_vm->setDndEnabled(on); });

    // An empty widget from the start, so m_notice is not null later: rebuildRules() finds the
    // column widget through its parent, and updateNotice() finds the place for the next notice
    // through its index.
    m_notice = new QWidget(columnWidget);
    m_column->addWidget(m_notice);
    // The stretch stays last and takes the spare height, so the cards keep to the top. The header
    // stays at index 0, which the fixed insert positions in rebuildRules() count on.
    m_column->addStretch(1);

    connect(m_vm, &ForwardingViewModel::extensionChanged, this, &ForwardingView::updateHeader);
    connect(&m_own, &OwnExtension::shortExtensionChanged, this, &ForwardingView::updateHeader);
    connect(m_vm, &ForwardingViewModel::isLoadingChanged, this, [this] {
        // Loading decides between spinner and badge in the header, and whether the notice's retry
        // button can be pressed.
        updateHeader();
        updateNotice();
    });
    // Rebuilt after the event at hand: the switch that changed a rule sits in
    // a row the rebuild replaces.
    connect(m_vm, &ForwardingViewModel::rulesChanged, this, [this] {
        scheduleRebuild();
        // The header holds no rule rows, so its count need not wait for the queued rebuild.
        updateHeader();
    });
    connect(m_vm, &ForwardingViewModel::dndEnabledChanged, this, [this] {
        m_dndSwitch->setOnQuietly(m_vm->dndEnabled());
        scheduleRebuild(); // the row's bell follows
    });
    connect(m_vm, &ForwardingViewModel::statusMessageChanged, this, &ForwardingView::updateNotice);
    connect(m_vm, &ForwardingViewModel::canEditChanged, this, [this] {
        // All three read canEdit(): the header for the badge, the switches and rows for their
        // enabled state, the notice for its retry button.
        updateHeader();
        updateEditable();
        updateNotice();
    });
    // The first build is a direct call, not a queued one, so ruleRows() and rowFor() have answers
    // before the event loop runs.
    rebuildRules();
    updateHeader();
    updateNotice();
    updateEditable();
}

ForwardingView::~ForwardingView()
{
    // A change made just before closing is still sent: the model outlives
    // the page until its save is done.
    m_vm->disconnect(this);
    // Comes after the disconnect, so whatever the model signals while it finishes no longer
    // reaches a page being destroyed.
    m_vm->releaseWhenIdle();
}

QDialog *ForwardingView::openSheet(ForwardingView *page, QWidget *parent)
{
    auto *sheet = new QDialog(parent);
    // The returned pointer is valid only until the sheet closes, since closing deletes it; a
    // caller that keeps it longer needs a QPointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("Desvíos"));
    sheet->setMinimumSize(560, 600);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    column->addWidget(new SheetHeader(QStringLiteral("Desvíos"), QStringLiteral("arrow.uturn.forward"),
                                      ui::Color::coral(), QStringLiteral("Cerrar"), [sheet] { sheet->close(); }, sheet));
    // The sheet now owns the page, so closing it runs the page's destructor too. Done before
    // show(), so that the page appears with the sheet and its showEvent() starts the load.
    page->setParent(sheet);
    column->addWidget(page, 1);
    sheet->show();
    return sheet;
}

void ForwardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; those do not load again.
    if (!event->spontaneous())
        refresh();
}

void ForwardingView::refresh()
{
    m_vm->loadForwarding();
}

QString ForwardingView::headerTitle() const
{
    return m_title->text();
}

QString ForwardingView::headerSubtitle() const
{
    return m_subtitle->text();
}

QString ForwardingView::badgeText() const
{
    // Asks isHidden() rather than isVisible(): updateHeader() sets the badge's own state
    // explicitly, so the answer holds even while the page is not on screen.
    return m_badge && !m_badge->isHidden() ? m_badge->text() : QString();
}

QString ForwardingView::noticeText() const
{
    // Empty when the model has no message, because updateNotice() clears m_noticeText before it
    // looks for one.
    return m_noticeText ? m_noticeText->text() : QString();
}

bool ForwardingView::conditionalCardShown() const
{
    // rebuildRules() creates this card only when some rule is not of type always, so its existence
    // is the answer.
    return m_conditional != nullptr;
}

QList<ForwardingRuleRow *> ForwardingView::ruleRows() const
{
    return m_rows;
}

// Returns the first row of the type, or null if there is none. Between a rules change and the
// queued rebuild the rows are still the old ones, and a rebuild deletes them, so the pointer
// should not be kept.
ForwardingRuleRow *ForwardingView::rowFor(ForwardingType type) const
{
    for (ForwardingRuleRow *row : m_rows) {
        if (row->type() == type)
            return row;
    }
    return nullptr;
}

void ForwardingView::updateHeader()
{
    m_title->setText(QStringLiteral("Extensión ") + m_own.shortForm(m_vm->extensionNumber()));
    // An empty name from the PBX stays empty; the sentence stands only for
    // a name never read.
    m_subtitle->setText(m_vm->extensionName().value_or(kDefaultSubtitle));
    // Layouts skip hidden widgets, so an empty name leaves no blank line under the title.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());

    // Counts enabled rules of all types: on, off, on gives "2 activos", a single one "1 activo",
    // and none "Ninguno activo" in the muted colour.
    qsizetype active = 0;
    for (const ForwardingRule &rule : m_vm->rules())
        active += rule.enabled ? 1 : 0;
    const QString text = active == 0 ? QStringLiteral("Ninguno activo")
        : active == 1               ? QStringLiteral("1 activo")
                                    : QString::number(active) + QStringLiteral(" activos");
    const QColor color = active == 0 ? ui::Color::textSecondary() : ui::Color::success();
    // Comparing the text is enough, as the colour follows from the same count. Going from 1 to 2
    // replaces the badge; switching one rule off and another on between calls keeps it.
    if (!m_badge || m_badge->text() != text) {
        delete m_badge;
        m_badge = new StatusBadgeView(text, color, m_title->parentWidget());
        m_badgeSlot->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    const bool loading = m_vm->isLoading();
    m_spinner->setVisible(loading);
    // No count to tell before the rules have been read.
    m_badge->setVisible(!loading && (m_vm->canEdit() || !m_vm->rules().isEmpty()));
}

// Joins several changes into one rebuild: if rulesChanged and dndEnabledChanged arrive in the same
// turn, the second finds the flag set. Nothing is lost, as rebuildRules() reads the model only
// when it runs, and Qt drops the queued call if the page is gone by then.
void ForwardingView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &ForwardingView::rebuildRules, Qt::QueuedConnection);
}

// Replaces both cards and all rows from the model's current state, while the do-not-disturb switch
// is carried over. It deletes rows at once, so code that a row's signal can reach must go through
// scheduleRebuild().
void ForwardingView::rebuildRules()
{
    // Cleared before the work, so a change that arrives during the rebuild can queue another.
    m_rebuildPending = false;
    QWidget *focused = focusWidget();
    const bool switchFocused = focused == m_dndSwitch;
    // The focused row is remembered by type, since the object itself is about to be deleted and a
    // new one takes its place.
    std::optional<ForwardingType> focusedRow;
    for (ForwardingRuleRow *row : m_rows) {
        if (row == focused)
            focusedRow = row->type();
    }
    QWidget *columnWidget = m_notice->parentWidget();
    // The switch goes back to the page before the card is deleted, because Qt deletes a widget's
    // children with it and m_dndSwitch would be left dangling.
    m_dndSwitch->setParent(this);
    m_dndSwitch->hide();
    delete m_dndCard;
    delete m_conditional;
    m_dndCard = nullptr;
    m_conditional = nullptr;
    // The list does not own its rows, so the old pointers must go before rowFor() or
    // updateEditable() walks it again.
    m_rows.clear();

    // Both cards get their rows from here, so m_rows covers the two of them. The signals carry the
    // rule's type, so the handlers need no pointer to the row.
    auto makeRow = [this](const ForwardingRule &rule, QWidget *parent) {
        auto *row = new ForwardingRuleRow(rule, parent);
        connect(row, &ForwardingRuleRow::editRequested, this, &ForwardingView::openEditor);
        connect(row, &ForwardingRuleRow::enabledToggled, this,
                [this](ForwardingType type, bool on) { m_vm->setRuleEnabled(type, on); });
        m_rows.append(row);
        return row;
    };

    auto *dndCard = new CardSection(std::nullopt, std::nullopt, columnWidget);
    const bool dnd = m_vm->dndEnabled();
    m_dndSwitch->setOnQuietly(dnd);
    QList<QWidget *> dndRows{new SettingsRow(dnd ? QStringLiteral("bell.slash.fill") : QStringLiteral("bell.slash"),
                                             ui::Color::alert(), QStringLiteral("No molestar"),
                                             QStringLiteral("Rechaza todas las llamadas en la centralita"),
                                             ui::Color::textSecondary(), m_dndSwitch, dndCard)};
    // The hide() above was explicit, and Qt does not show such a child along with its parent, so
    // the switch needs its own show().
    m_dndSwitch->show();
    QList<QWidget *> conditional;
    bool alwaysShown = false;
    // Only the first always rule gets a row, beside the switch, while every other rule gets one in
    // the second card. For always, always, noAnswer that makes one always row and one conditional
    // row.
    for (const ForwardingRule &rule : m_vm->rules()) {
        if (rule.type == ForwardingType::always) {
            if (!alwaysShown)
                dndRows.append(makeRow(rule, dndCard));
            alwaysShown = true;
        } else {
            conditional.append(makeRow(rule, columnWidget));
        }
    }
    dndCard->addRows(dndRows);
    m_dndCard = dndCard;
    // The old cards have left the column by now, so index 1 is right below the header and 2 below
    // this card; the notice and the stretch move down.
    m_column->insertWidget(1, dndCard);
    if (!conditional.isEmpty()) {
        m_conditional = new CardSection(QStringLiteral("Desvíos condicionales"),
                                        QStringLiteral("Los cambios se aplican directamente en la centralita."),
                                        columnWidget);
        m_conditional->addRows(conditional);
        m_column->insertWidget(2, m_conditional);
    }
    // Shown now rather than by the layouts' posted events, so the rows take
    // clicks and focus at once.
    for (QWidget *w : {static_cast<QWidget *>(m_dndCard), static_cast<QWidget *>(m_conditional)}) {
        if (w)
            w->show();
    }
    for (ForwardingRuleRow *row : std::as_const(m_rows))
        row->show();
    // The rows are new, so canEdit() has to be applied to them again.
    updateEditable();
    if (switchFocused)
        m_dndSwitch->setFocus();
    if (focusedRow) {
        // The rule may be missing from the new set, in which case no row takes the focus.
        if (ForwardingRuleRow *row = rowFor(*focusedRow))
            row->setFocus();
    }
}

void ForwardingView::updateNotice()
{
    QWidget *columnWidget = m_notice->parentWidget();
    // Read before the old notice is removed, so the new one lands in the same place, above the
    // stretch.
    const int index = m_column->indexOf(m_notice);
    // The old notice leaves downwards with a fade, out of the layout.
    QWidget *old = m_notice;
    m_column->removeWidget(old);
    if (old->height() > 0 && old->isVisible()) {
        old->raise();
        // The callback captures `old` because m_notice already points to the new widget when the
        // slide ends. Out of the layout but still a child of the column, the old notice can move
        // freely.
        ui::slide(old, QPointF(0, 0), 1.0, QPointF(0, 12), 0.0, 300, [old] { old->deleteLater(); });
    } else {
        old->deleteLater();
    }
    // These point into the notice that is leaving; null is what noticeText() and retryButton()
    // return when there is nothing to show.
    m_noticeText = nullptr;
    m_noticeIcon = nullptr;
    m_retry = nullptr;
    const auto message = m_vm->statusMessage();
    if (!message) {
        m_notice = new QWidget(columnWidget);
        // A widget without height holds the notice's place in the column, and its zero height
        // tells the next call that there is nothing to slide out.
        m_notice->setFixedHeight(0);
        m_column->insertWidget(index, m_notice);
        return;
    }
    const QColor color = message->isError ? ui::Color::alert() : ui::Color::success();
    m_notice = new QWidget(columnWidget);
    // Lined up with the cards' visible edges, inside their shadow margins.
    auto *inset = new QVBoxLayout(m_notice);
    const QMargins shadow = CardFrame::shadowMargins();
    inset->setContentsMargins(shadow.left(), ui::Space::none, shadow.right(), ui::Space::none);
    QWidget *band = extform::panel(ui::withOpacity(color, 0.08), m_notice);
    inset->addWidget(band);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(ui::margins(ui::Space::s12));
    row->setSpacing(ui::Space::s10);
    m_noticeIcon = new SymbolView(message->isError ? QStringLiteral("exclamationmark.triangle.fill")
                                                   : QStringLiteral("checkmark.circle.fill"),
                                  color, ui::Size::icon14, band);
    row->addWidget(m_noticeIcon, 0, Qt::AlignVCenter);
    m_noticeText = extform::label(message->text, ui::Font::regular12(), color, band);
    m_noticeText->setWordWrap(true);
    row->addWidget(m_noticeText, 1);
    // Nothing can be changed until the rules have been read: offer to read again.
    if (message->isError && !m_vm->canEdit()) {
        m_retry = new PillButton(QStringLiteral("Reintentar"), ui::Color::alert(), false, true, band);
        m_retry->setSymbol(QStringLiteral("arrow.clockwise"));
        // Needs no update of its own: isLoadingChanged builds the whole notice again, with the
        // button in its new state.
        m_retry->setEnabled(!m_vm->isLoading());
        connect(m_retry, &QAbstractButton::clicked, this, &ForwardingView::refresh);
        row->addWidget(m_retry, 0, Qt::AlignVCenter);
    }
    m_column->insertWidget(index, m_notice);
    m_notice->show();
    ui::slide(m_notice, QPointF(0, 12), 0.0, QPointF(0, 0), 1.0, 300);
}

void ForwardingView::updateEditable()
{
    const bool editable = m_vm->canEdit();
    m_dndSwitch->setEnabled(editable);
    // Disabling a row also disables the widgets inside it, its switch included. The refresh button
    // is left alone, so the rules can be read again while they cannot be edited.
    for (ForwardingRuleRow *row : m_rows)
        row->setEnabled(editable);
}

void ForwardingView::openEditor(ForwardingType type)
{
    // One editor at a time: m_editor is a QPointer, so it turns null when the closed editor is
    // deleted and the next request passes. canEdit() is checked here as well because this method
    // is public.
    if (m_editor || !m_vm->canEdit())
        return;
    m_editor = new RuleEditorSheet(*m_vm, type, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the outcome does not come back here, since the editor's apply()
    // calls the model directly.
    m_editor->open();
}

RuleEditorSheet *ForwardingView::editor() const
{
    return m_editor;
}
