/*
 * Builds the transfer dialog, loads the colleagues on its first showing and reports the one choice
 * made. The constructor lays out the fixed parts and calls rebuildSection(), which draws the part
 * that depends on m_state. showEvent() starts load(), whose result goes to showAgents() or
 * showFailure(); each stores its data, sets the state, rebuilds the section and then emits
 * agentsStateChanged(). A click on the assistant's entry or on a colleague's row ends in pick().
 */
#include "chat/views/sheets/WATransferSheet.h"

#include "api/APIError.h"
#include "chat/WAInboxStore.h"
#include "chat/views/sheets/WAAvatar.h"
#include "chat/views/sheets/WASheetStyle.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"
#include "ui/views/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Used for both the assistant's emblem and the colleagues' avatars, so that the text of the two
// kinds of row starts at the same x.
constexpr int kAvatar = 32;
constexpr int kOnlineDot = 8;
constexpr int kExtensionShown = 4;

// The online mark: a small green disc.
class OnlineDot final : public QWidget {
public:
    explicit OnlineDot(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kOnlineDot, kOnlineDot);
        setToolTip(QStringLiteral("En línea"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::success());
        // The fixed size is square, so the ellipse that fills the rect is a circle.
        p.drawEllipse(rect());
    }
};

// The tail of the failure message, put after "No se pudo cargar la lista: ". Only a network error
// gets the "Sin conexión: " prefix. Anything that is not a WAError is read as an APIError, and
// std::get throws if it is neither.
QString failureClause(const WAInboxStore::AgentsFailure &failure)
{
    if (const WAError *e = std::get_if<WAError>(&failure))
        return e->kind == WAError::Kind::network ? QStringLiteral("Sin conexión: ") + e->text : e->text;
    return operatorActionErrorText(std::get<APIError>(failure));
}

// One look for the assistant's entry and the colleagues' rows; change it here and both kinds stay
// alike.
RowButton::Look rowLook()
{
    RowButton::Look look;
    look.hover = ui::WAPalette::panelFill();
    look.radius = ui::Radius::r8;
    return look;
}

} // namespace

WATransferSheet::WATransferSheet(const Conversation &conversation, const WAChatScreenServices &services,
                                 std::function<void(const WATransferTarget &)> onPick, QWidget *parent)
    : QDialog(parent)
    , m_conversation(conversation)
    , m_services(services)
    , m_onPick(std::move(onPick))
{
    // Stops debug builds only. load() tests the store again through a QPointer.
    Q_ASSERT(m_services.store);
    setObjectName(QStringLiteral("waTransferSheet"));
    ui::makeSheet(this, QStringLiteral("Transferir chat"));
    setFixedSize(sheetWidth, sheetHeight);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    // The customer's name on one line, cut when long.
    SheetHeader::Look look = wa::sheetHeaderLook(ui::margins(ui::Space::s16));
    look.titleGap = ui::Space::s2;
    m_header = new SheetHeader(QStringLiteral("Transferir chat"), std::nullopt, QColor(), QStringLiteral("Cancelar"),
                               [this] { reject(); }, look, this);
    // contactName may be unset, may return nothing or may return an empty string; in all three
    // cases the subtitle falls back to the conversation's own title.
    std::optional<QString> contact = m_services.contactName ? m_services.contactName(m_conversation) : std::nullopt;
    m_header->setSubtitle(contact && !contact->isEmpty() ? *contact : m_conversation.displayTitle());
    wa::neutralClose(*m_header);
    m_cancel = m_header->closeButton();
    col->addWidget(m_header);

    auto *scroll = new QScrollArea(this);
    // Tab goes to the rows in it, not to the scroller, which shows no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::makeThinScrollBar(scroll->verticalScrollBar());
    // The rows stand on the sheet's own ground, inset from its edges; only
    // the pointer's row is highlighted.
    auto *list = new QWidget(scroll);
    ui::setFill(list, ui::Color::surface());
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(ui::margins(ui::Space::s8));
    ll->setSpacing(ui::Space::s4);

    if (!isBotOrAI(m_conversation.status)) {
        m_ai = new RowButton(rowLook(), list);
        m_ai->setObjectName(QStringLiteral("aiEntry"));
        m_ai->setAccessibleName(QStringLiteral("Asistente IA"));
        auto *h = new QHBoxLayout(m_ai);
        h->setContentsMargins(ui::margins(ui::Space::s8, ui::Space::s3 + ui::Space::s4));
        h->setSpacing(ui::Space::s10);
        h->addWidget(new Emblem(QStringLiteral("sparkles"), ui::WAPalette::purple(), kAvatar, ui::Size::icon14,
                                  m_ai));
        auto *t = new QVBoxLayout;
        t->setSpacing(ui::Space::s1);
        t->addWidget(ui::plainLabel(QStringLiteral("Asistente IA"), ui::systemFont(ui::FontSize::f13_5, QFont::Medium),
                                    ui::WAPalette::textPrimary(), m_ai));
        t->addWidget(ui::plainLabel(QStringLiteral("La IA vuelve a atender este chat"),
                                    ui::systemFont(ui::FontSize::f11_5), ui::WAPalette::textSecondary(), m_ai));
        h->addLayout(t, 1);
        m_ai->sealContent();
        // An empty target stands for the assistant, so isAI() is true for whoever receives it.
        connect(m_ai, &QAbstractButton::clicked, this, [this] { pick(WATransferTarget{}); });
        ll->addWidget(m_ai);
    }

    auto *sectionTitle = ui::plainLabel(QStringLiteral("Compañeros"),
                                        ui::systemFont(ui::FontSize::f11_5, QFont::Medium),
                                        ui::WAPalette::textSecondary(), list);
    sectionTitle->setContentsMargins(ui::Space::s8, ui::Space::s4, 0, 0);
    ll->addWidget(sectionTitle);
    // The section's rows, made again as the colleagues load.
    m_section = new QWidget(list);
    m_sectionLayout = new QVBoxLayout(m_section);
    m_sectionLayout->setContentsMargins({});
    m_sectionLayout->setSpacing(ui::Space::none);
    ll->addWidget(m_section);
    // Takes up the spare height, so that a short list stays at the top instead of spreading over
    // the viewport.
    ll->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    // m_state is still loading here, so this puts the spinner row in place. It needs m_section and
    // m_sectionLayout, and so comes after them.
    rebuildSection();
}

// Counts from the end: "10234" becomes "0234", while "102" is short enough to stay whole.
QString WATransferSheet::shortExtension(const QString &extension)
{
    return extension.size() > kExtensionShown ? extension.right(kExtensionShown) : extension;
}

// Finds a row by the "agentId" property that makeAgentRow() sets. The search covers m_section
// alone, so the assistant's entry, which sits outside it, is never matched.
RowButton *WATransferSheet::agentRow(qint64 id) const
{
    for (RowButton *row : m_section->findChildren<RowButton *>()) {
        if (row->property("agentId").toLongLong() == id)
            return row;
    }
    return nullptr;
}

void WATransferSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not load anything. m_loadStarted keeps a second show() of the same sheet
    // from loading again.
    if (!event->spontaneous() && !m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

void WATransferSheet::load()
{
    // The lambda captures nothing because its closure is gone once the coroutine first suspends;
    // what it needs comes in as parameters, which are copied into the coroutine's frame. Both are
    // QPointers, as the sheet or the store may be destroyed at any time.
    [](QPointer<WATransferSheet> self, QPointer<WAInboxStore> store) -> QCoro::Task<> {
        if (!store)
            co_return;
        auto result = co_await store->loadAgents();
        // The sheet may have been deleted during the wait; from here on it is reached only through
        // self.
        if (!self)
            co_return;
        if (result)
            self->showAgents(std::move(*result));
        else
            self->showFailure(QStringLiteral("No se pudo cargar la lista: ") + failureClause(result.error()));
    }(this, m_services.store);
}

// The list and the state are set before the rebuild, which reads both. The signal comes last, so a
// listener that calls agentRow() finds the new rows.
void WATransferSheet::showAgents(QList<ChatOperator> agents)
{
    m_agents = std::move(agents);
    m_state = AgentsState::loaded;
    rebuildSection();
    Q_EMIT agentsStateChanged();
}

void WATransferSheet::showFailure(QString message)
{
    m_error = std::move(message);
    m_state = AgentsState::failed;
    rebuildSection();
    Q_EMIT agentsStateChanged();
}

void WATransferSheet::rebuildSection()
{
    // takeAt() hands over the layout item but not the widget, which still belongs to m_section.
    // Each therefore has to be deleted on its own, the widget later, from the event loop.
    while (QLayoutItem *item = m_sectionLayout->takeAt(0)) {
        // Hidden now: until it goes, it would show through the new rows.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A full-width line of text, wrapped so that a long error stays readable in the narrow sheet.
    const auto note = [this](const QString &text, const QColor &color) {
        auto *l = ui::plainLabel(text, ui::systemFont(ui::FontSize::f12_5), color, m_section);
        l->setWordWrap(true);
        l->setContentsMargins(ui::margins(ui::Space::s8, ui::Space::s8));
        return l;
    };
    switch (m_state) {
    case AgentsState::loading: {
        auto *row = new QWidget(m_section);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(ui::margins(ui::Space::s8, ui::Space::s8));
        h->setSpacing(ui::Space::s8);
        h->addWidget(new Spinner(ui::Size::icon14, Spinner::tinted(ui::WAPalette::textSecondary()), row));
        h->addWidget(ui::plainLabel(QStringLiteral("Cargando compañeros…"), ui::systemFont(ui::FontSize::f12_5),
                                    ui::WAPalette::textSecondary(), row),
                     1);
        m_sectionLayout->addWidget(row);
        break;
    }
    case AgentsState::failed:
        m_sectionLayout->addWidget(note(m_error.value_or(QString()), ui::Color::alert()));
        break;
    case AgentsState::loaded:
        // An empty list is a successful load, so it gets a neutral note rather than the alert
        // colour of a failure.
        if (m_agents.isEmpty()) {
            m_sectionLayout->addWidget(note(QStringLiteral("No hay más compañeros"), ui::WAPalette::textSecondary()));
            break;
        }
        for (const ChatOperator &agent : std::as_const(m_agents))
            m_sectionLayout->addWidget(makeAgentRow(agent));
        break;
    }
    // On screen at once, not on the layout's next turn.
    for (int i = 0; i < m_sectionLayout->count(); ++i) {
        if (QWidget *w = m_sectionLayout->itemAt(i)->widget())
            w->show();
    }
}

RowButton *WATransferSheet::makeAgentRow(const ChatOperator &agent)
{
    // True for the agent who has the chat now. A conversation without an operator has no holder,
    // and then every row can be picked.
    const bool holder = m_conversation.operatorId && *m_conversation.operatorId == agent.id;
    auto *row = new RowButton(rowLook(), m_section);
    row->setProperty("agentId", agent.id);
    row->setAccessibleName(agent.name);
    row->setToolTip(ui::plainToolTip(QStringLiteral("Pasar el chat a ") + agent.name));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(ui::margins(ui::Space::s8, ui::Space::s3 + ui::Space::s4));
    h->setSpacing(ui::Space::s10);
    h->addWidget(new WAAvatar(agent.name, ConversationChannel::whatsapp, kAvatar, row));
    auto *t = new QVBoxLayout;
    t->setSpacing(ui::Space::s1);
    auto *name = ui::plainLabel(agent.name, ui::systemFont(ui::FontSize::f13_5, QFont::Medium),
                                ui::WAPalette::textPrimary(), row);
    // Replaces the width the label would ask for from its text. Without it a long name could push
    // the row wider than the sheet, which has no horizontal scroll bar to reach the rest.
    name->setMinimumWidth(1);
    t->addWidget(name);
    if (agent.extensionNumber && !agent.extensionNumber->isEmpty())
        t->addWidget(ui::plainLabel(QStringLiteral("Ext. ") + shortExtension(*agent.extensionNumber),
                                    ui::systemFont(ui::FontSize::f11_5), ui::WAPalette::textSecondary(), row));
    h->addLayout(t, 1);
    // The holder's mark takes the place of the online dot, so a row shows one or the other. An
    // unknown online state counts as offline.
    if (holder)
        h->addWidget(ui::plainLabel(QStringLiteral("Lo atiende"), ui::systemFont(ui::FontSize::f11),
                                    ui::WAPalette::textSecondary(), row));
    else if (agent.online.value_or(false))
        h->addWidget(new OnlineDot(row));
    row->sealContent();
    row->setEnabled(!holder);
    // The agent is captured by value: the reference points into m_agents, and the click comes long
    // after this call has returned.
    connect(row, &QAbstractButton::clicked, this, [this, agent] { pick(WATransferTarget{agent}); });
    return row;
}

void WATransferSheet::pick(const WATransferTarget &target)
{
    // Closed first: the opener's work must not find the sheet still up.
    accept();
    // The callback may be empty, and calling an empty std::function throws.
    if (m_onPick)
        m_onPick(target);
}
