/*
 * Runs one open command palette: the query, its ranked results, the highlighted row, the actions
 * of that row and the two-step confirmation. setQuery() and the arrival of contacts rank
 * everything anew through refreshResults(), while followPoll() updates the rows on show without
 * reordering them. actions() turns a result into closures with roles; activate() picks one by role
 * or by index and run() closes the palette before performing it. Because the model may be
 * destroyed by that closing, the closures hold the console and copies of their data, never the
 * model. A transfer source, fixed at construction, changes which actions are offered.
 */
#include "operator/PaletteModel.h"

#include "model/PhoneNumber.h"
#include "operator/OperatorService.h"
#include "operator/PaletteConsole.h"
#include "operator/PaletteContacts.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

using Role = PaletteAction::Role;

// Leaves confirm untouched; actions() sets it for the monitor entries. The id must be unique
// within one result's list, as it is the key by which a confirmation is armed.
PaletteAction makeAction(QString id, QString title, QString icon, Role role, std::function<void()> perform)
{
    PaletteAction action;
    action.id = std::move(id);
    action.title = std::move(title);
    action.icon = std::move(icon);
    action.role = role;
    action.perform = std::move(perform);
    return action;
}

// Shows the extension on the panel: the panel tab, the card selected and scrolled to.
void reveal(PaletteConsole &console, const QString &number)
{
    console.requestSection(SidebarItem::panel);
    console.setSelectedNumber(number);
    console.requestScroll(number);
}

// For numbers that people wrote, which may hold characters that cannot be dialled. If nothing
// diallable is left the user gets a notice and no call is placed.
void dialTyped(PaletteConsole &console, const QString &text)
{
    const QString dialled = paletteDialString(text);
    if (dialled.isEmpty()) {
        console.postError(QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar"));
        return;
    }
    console.dial(dialled);
}

} // namespace

// Can come back empty; dialTyped() depends on that to refuse the text.
QString paletteDialString(const QString &text)
{
    return PhoneNumber(text).dialString();
}

PaletteModel::PaletteModel(std::optional<PaletteTransferSource> source, PaletteConsole &console,
                           PaletteContacts &contacts, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_console(console)
    , m_contacts(contacts)
    , m_clock(clock)
{
    // Ranks with the contacts already in memory first, so the palette has rows while a fetch may
    // still be running.
    refreshResults();
    refreshContacts();
}

PaletteModel::~PaletteModel()
{
    // The pending disarm callback captures this model.
    m_disarmTask.cancel();
}

// Ranks again after the wait even if no fetch was needed. The pointer is checked because the
// palette can be closed while the phonebook is loading.
QCoro::Task<> PaletteModel::refreshContacts()
{
    QPointer<PaletteModel> self(this);
    co_await m_contacts.refreshIfStale();
    if (self)
        self->refreshResults();
}

QString PaletteModel::transferLabel() const
{
    if (!m_source)
        return {};
    const std::optional<std::optional<QString>> own = m_console.ownCall();
    // The label receives the peer's name or nothing: no own call and a nameless one look the same
    // here.
    return m_source->label(own ? *own : std::nullopt);
}

// Setting the same text again sends no queryChanged, but still drops an armed confirmation and
// ranks afresh.
void PaletteModel::setQuery(const QString &text)
{
    if (m_query != text) {
        m_query = text;
        Q_EMIT queryChanged();
    }
    disarm();
    refreshResults();
}

// The extension the transferred call comes from, passed to the ranking. A pbx source carries it;
// for the user's own call it is looked up by the own line, and the number returned is the one in
// the extension list. Absent outside a transfer or when the own line is not listed.
std::optional<QString> PaletteModel::sourceExtensionNumber() const
{
    if (!m_source)
        return std::nullopt;
    if (m_source->kind == PaletteTransferSource::Kind::pbx)
        return m_source->from.number;
    const std::optional<OperatorExtensionDTO> own
        = OperatorService::findExtension(m_console.ownExtensionNumber(), m_console.extensions());
    if (!own)
        return std::nullopt;
    return own->number;
}

// Gathers a snapshot of everything the ranking reads, so that rankPalette() needs neither the
// console nor the contacts object.
PaletteSearchData PaletteModel::searchData() const
{
    PaletteSearchData data;
    data.extensions = m_console.extensions();
    data.queues = m_console.queues();
    data.parked = m_console.parked();
    data.departments = m_console.departments();
    data.contacts = m_contacts.contacts();
    // One copy of the layout, so that favorites, notes and alerts belong to the same state.
    const OperatorLayout layout = m_console.layout();
    data.favorites = layout.favorites;
    data.notes = layout.notes;
    data.alerts = layout.alerts;
    data.transferMode = isTransferMode();
    data.sourceNumber = sourceExtensionNumber();
    // Reported as false during a transfer, even with a call up, since the call being moved is then
    // given by the source.
    data.ownCall = !isTransferMode() && m_console.ownCall().has_value();
    return data;
}

// Starts the list over: first row highlighted, focus back on the results. If row 0 was highlighted
// already no highlightedChanged follows, so listeners must take resultsChanged as a sign that the
// highlighted result may be another one.
void PaletteModel::refreshResults()
{
    m_results = rankPalette(m_query, searchData(), m_index);
    Q_EMIT resultsChanged();
    setHighlighted(0);
    setFocusOnActions(false);
}

// Brings the rows up to date while the user may be reading or choosing, so their order is kept.
// Results that are gone drop out and new ones wait for the next refreshResults(): with A, B, C on
// show and a fresh ranking of C, D, A, the rows become A, C.
void PaletteModel::followPoll()
{
    if (m_results.isEmpty())
        return;
    const QList<PaletteResult> fresh = rankPalette(m_query, searchData(), m_index);
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < fresh.size(); ++i)
        at.insert(fresh[i].id, i);
    QList<PaletteResult> kept;
    kept.reserve(m_results.size());
    for (const PaletteResult &shown : std::as_const(m_results)) {
        const auto it = at.constFind(shown.id);
        if (it == at.cend())
            continue;
        PaletteResult now = fresh[*it];
        // The old score goes with the old order; the rest of the row is fresh.
        now.score = shown.score;
        kept.append(now);
    }
    // Most useful when a poll brought no change: no signal, and the view is left alone.
    if (kept == m_results)
        return;
    // Must be read before m_results is replaced, because m_highlighted counts rows of the old
    // list.
    const std::optional<PaletteResult> highlighted = highlightedResult();
    m_results = kept;
    int index = 0;
    if (highlighted) {
        const auto same = std::find_if(m_results.cbegin(), m_results.cend(),
                                       [&](const PaletteResult &r) { return r.id == highlighted->id; });
        // The highlight follows its result by id. If C moves from row 2 to row 1, the index
        // becomes 1; if the highlighted result is gone, the index stays but is held within the
        // list, and an empty list gives 0.
        index = same != m_results.cend() ? int(same - m_results.cbegin())
                                         : std::clamp(m_highlighted, 0, std::max(0, int(m_results.size()) - 1));
    }
    const bool moved = index != m_highlighted;
    if (moved) {
        // Set directly and not through setHighlighted(), which would send highlightedChanged
        // before the views have been told of the new rows.
        m_highlighted = index;
        setActionIndex(0);
        disarm();
    }
    Q_EMIT resultsChanged();
    if (moved)
        Q_EMIT highlightedChanged();
}

// Guards the index for its callers: an empty list or an index out of range gives no result.
std::optional<PaletteResult> PaletteModel::highlightedResult() const
{
    if (m_highlighted < 0 || m_highlighted >= m_results.size())
        return std::nullopt;
    return m_results[m_highlighted];
}

// The transfers that can be made to a number. Without a source they concern the user's own call
// and are missing when there is none; with a source they move that call. actions() reads an empty
// list as leave to give the primary role to something else.
QList<PaletteAction> PaletteModel::transferChoices(const QString &number) const
{
    PaletteConsole *console = &m_console;
    QList<PaletteAction> out;
    if (!m_source) {
        if (!m_console.ownCall())
            return out;
        out.append(makeAction(QStringLiteral("tb"), QStringLiteral("Pasarle mi llamada"),
                              QStringLiteral("arrow.uturn.right"), Role::primary,
                              [console, number] { console->transferOwnCall(number, false); }));
        out.append(makeAction(QStringLiteral("ta"), QStringLiteral("Pasar con consulta"),
                              QStringLiteral("person.wave.2"), Role::alternate,
                              [console, number] { console->transferOwnCall(number, true); }));
        return out;
    }
    const PaletteTransferSource source = *m_source;
    // Captures copies, as the model and its source may be gone when this runs. A call on the
    // user's own phone is moved through the own-call path, another one by its id.
    auto transferSource = [console, source, number](bool attended) {
        if (source.kind == PaletteTransferSource::Kind::own)
            console->transferOwnCall(number, attended);
        else
            console->transfer(source.call.id, number, attended);
    };
    out.append(makeAction(QStringLiteral("tb"), QStringLiteral("Transferir ya (directa)"),
                          QStringLiteral("arrow.uturn.right"), Role::primary,
                          [transferSource] { transferSource(false); }));
    out.append(makeAction(QStringLiteral("ta"), QStringLiteral("Con consulta (atendida)"),
                          QStringLiteral("person.wave.2"), Role::alternate, [transferSource] { transferSource(true); }));
    return out;
}

// Builds the actions for one result, in the order shown. The primary and alternate roles decide
// what activate() runs, so each should go to one action per list. For an extension outside a
// transfer: idle, calling is primary and details alternate; ringing, pickup is primary and calling
// alternate; with an own call up, the two transfers take both roles and the rest become other.
QList<PaletteAction> PaletteModel::actions(const PaletteResult &result) const
{
    PaletteConsole *console = &m_console;
    QList<PaletteAction> out;
    const auto primaryOrOther = [](const QList<PaletteAction> &choices) {
        return choices.isEmpty() ? Role::primary : Role::other;
    };

    if (const auto *ext = std::get_if<OperatorExtensionDTO>(&result.kind)) {
        const QString number = ext->number;
        const QList<PaletteAction> choices = transferChoices(number);
        out += choices;
        // While a transfer is being aimed, the sole extra is a look at the extension; calling,
        // parking and the like are left out.
        if (isTransferMode()) {
            out.append(makeAction(QStringLiteral("detail"), QStringLiteral("Ver detalle e historial"),
                                  QStringLiteral("info.circle"), Role::other,
                                  [console, number] { reveal(*console, number); }));
            return out;
        }
        const bool ringing = ext->isRinging();
        if (ringing) {
            out.append(makeAction(QStringLiteral("pickup"), QStringLiteral("Capturar su llamada"),
                                  QStringLiteral("hand.raised.fill"), primaryOrOther(choices),
                                  [console, number] { console->pickup(number); }));
        }
        out.append(makeAction(QStringLiteral("call"), QStringLiteral("Llamar"), QStringLiteral("phone.fill"),
                              !choices.isEmpty() ? Role::other : ringing ? Role::alternate : Role::primary,
                              [console, number] { console->dial(number); }));
        out.append(makeAction(QStringLiteral("detail"), QStringLiteral("Ver historial y detalle"),
                              QStringLiteral("clock.arrow.circlepath"),
                              !choices.isEmpty() || ringing ? Role::other : Role::alternate,
                              [console, number] { reveal(*console, number); }));
        // A call that still rings cannot be transferred or parked from here; pickup above is its
        // action.
        if (const std::optional<LiveCall> call = ext->primaryCall(); call && call->state != LiveCallState::ringing) {
            // Copied for the closures, which can run after the result they were built from has
            // been replaced.
            const LiveCall liveCall = *call;
            const OperatorExtensionDTO copy = *ext;
            out.append(makeAction(QStringLiteral("xfer"), QStringLiteral("Transferir su llamada…"),
                                  QStringLiteral("arrow.uturn.right.circle"), Role::other, [console, liveCall, copy] {
                                      // After the run step has closed this palette.
                                      QTimer::singleShot(0, QCoreApplication::instance(), [console, liveCall, copy] {
                                          console->setShowShortcuts(false);
                                          console->openTransferPalette(PaletteTransferSource::pbx(liveCall, copy));
                                      });
                                  }));
            out.append(makeAction(QStringLiteral("park"), QStringLiteral("Aparcar su llamada"),
                                  QStringLiteral("parkingsign"), Role::other, [console, liveCall] {
                                      // The parked call is labelled with the peer's name, or the
                                      // number if there is no name.
                                      console->park(liveCall.id, liveCall.peerName.value_or(liveCall.peerNumber));
                                  }));
            // Supervision needs a conversation, so a call in another state gets no monitor
            // entries.
            if (liveCall.state == LiveCallState::talking) {
                struct Monitor {
                    SupervisorMode mode;
                    const char *title;
                    const char *icon;
                };
                for (const Monitor &m : {Monitor{SupervisorMode::listen, "Escuchar", "ear.fill"},
                                         Monitor{SupervisorMode::whisper, "Susurrar", "mouth.fill"},
                                         Monitor{SupervisorMode::barge, "Intervenir", "person.3.fill"}}) {
                    const SupervisorMode mode = m.mode;
                    PaletteAction action = makeAction(QStringLiteral("mon-") + rawValue(mode),
                                                      QString::fromUtf8(m.title), QString::fromLatin1(m.icon),
                                                      Role::other,
                                                      [console, number, mode] { console->monitor(number, mode); });
                    // Joining the conversation takes two presses; listening and whispering run at
                    // the first.
                    action.confirm = mode == SupervisorMode::barge;
                    out.append(action);
                }
            }
        }
        if (ext->type == ExtensionType::user) {
            // The state is fixed when the list is built, so the action does what its title says
            // even if the extension has changed since. The favorite below is a plain toggle, whose
            // result depends on the state when it runs.
            const bool dnd = ext->dnd;
            out.append(makeAction(QStringLiteral("dnd"),
                                  dnd ? QStringLiteral("Desactivar No molestar") : QStringLiteral("Activar No molestar"),
                                  dnd ? QStringLiteral("bell.fill") : QStringLiteral("minus.circle.fill"), Role::other,
                                  [console, number, dnd] { console->setDND(number, !dnd); }));
            const bool favorite = m_console.layout().favorites.contains(number);
            out.append(makeAction(QStringLiteral("fav"),
                                  favorite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Marcar favorito"),
                                  favorite ? QStringLiteral("star.slash") : QStringLiteral("star"), Role::other,
                                  [console, number] { console->toggleFavorite(number); }));
            out.append(makeAction(QStringLiteral("note"), QStringLiteral("Nota local…"), QStringLiteral("note.text"),
                                  Role::other, [console, number] {
                                      console->requestSection(SidebarItem::panel);
                                      console->setNoteTarget(number);
                                  }));
        }
    } else if (const auto *department = std::get_if<DepartmentInfo>(&result.kind)) {
        const QString name = department->name;
        out.append(makeAction(QStringLiteral("filter"), QStringLiteral("Ver solo ") + name,
                              QStringLiteral("line.3.horizontal.decrease.circle"), Role::primary, [console, name] {
                                  console->requestSection(SidebarItem::panel);
                                  // Filtering happens on the switchboard, so reception is left
                                  // first; an experience other than reception is not touched.
                                  if (console->experience() == ConsoleExperience::reception)
                                      console->setExperience(ConsoleExperience::switchboard);
                                  console->setDepartmentFilter(name);
                              }));
    } else if (const auto *queue = std::get_if<QueueStatus>(&result.kind)) {
        const QString number = queue->number;
        const QList<PaletteAction> choices = transferChoices(number);
        out += choices;
        if (!isTransferMode()) {
            out.append(makeAction(QStringLiteral("open"), QStringLiteral("Ver la cola y sus agentes"),
                                  QStringLiteral("person.3.fill"), primaryOrOther(choices), [console, number] {
                                      console->setQueueDetail(number);
                                      console->requestSection(SidebarItem::queues);
                                  }));
        }
    } else if (const auto *contact = std::get_if<PaletteContactHit>(&result.kind)) {
        // A phonebook entry is written by people, so calling it goes through dialTyped() and not
        // straight to the console.
        const QString phone = contact->phone;
        const QList<PaletteAction> choices = transferChoices(phone);
        out += choices;
        if (!isTransferMode()) {
            out.append(makeAction(QStringLiteral("call"), QStringLiteral("Llamar a ") + phone,
                                  QStringLiteral("phone.fill"), primaryOrOther(choices),
                                  [console, phone] { dialTyped(*console, phone); }));
        }
    } else if (const auto *number = std::get_if<PaletteNumberHit>(&result.kind)) {
        const QString typed = number->number;
        const QList<PaletteAction> choices = transferChoices(typed);
        out += choices;
        if (!isTransferMode()) {
            out.append(makeAction(QStringLiteral("call"), QStringLiteral("Llamar a ") + typed,
                                  QStringLiteral("phone.fill"), primaryOrOther(choices),
                                  [console, typed] { dialTyped(*console, typed); }));
        }
    } else if (const auto *parked = std::get_if<ParkedCall>(&result.kind)) {
        // No transfer choices here: a parked call is only fetched back, and the absent target
        // stands for the user's own extension.
        const ParkedCall call = *parked;
        out.append(makeAction(QStringLiteral("retrieve"), QStringLiteral("Recuperar en mi extensión"),
                              QStringLiteral("arrow.down.left.circle.fill"), Role::primary,
                              [console, call] { console->retrieve(call, std::nullopt); }));
    } else if (const auto *command = std::get_if<PaletteCommand>(&result.kind)) {
        const PaletteCommand c = *command;
        out.append(makeAction(QStringLiteral("run"), paletteCommandTitle(c), paletteCommandIcon(c), Role::primary,
                              [console, c] { runPaletteCommand(c, *console); }));
    }
    return out;
}

// Acts on the console alone and needs no model, so it can run after the palette has closed.
void runPaletteCommand(PaletteCommand command, PaletteConsole &console)
{
    switch (command) {
    case PaletteCommand::answerOldest:
        console.answerOldestRinging();
        break;
    case PaletteCommand::shortcuts:
        console.setShowShortcuts(true);
        break;
    case PaletteCommand::tips:
        console.requestSection(SidebarItem::panel);
        console.setShowTips(true);
        break;
    case PaletteCommand::reception:
        console.setExperience(ConsoleExperience::reception);
        break;
    case PaletteCommand::switchboard:
        console.setExperience(ConsoleExperience::switchboard);
        break;
    case PaletteCommand::grid:
    case PaletteCommand::columns:
    case PaletteCommand::wall:
        // The view modes belong to the switchboard, so choosing one from reception also leaves
        // reception.
        console.setExperience(ConsoleExperience::switchboard);
        console.setViewMode(command == PaletteCommand::grid      ? PanelViewMode::grid
                            : command == PaletteCommand::columns ? PanelViewMode::columns
                                                                 : PanelViewMode::wall);
        break;
    case PaletteCommand::tvMode:
        console.requestSection(SidebarItem::panel);
        // Switches TV mode on and asks for full screen.
        console.setTVMode(true, true);
        break;
    case PaletteCommand::goQueues:
        console.requestSection(SidebarItem::queues);
        break;
    case PaletteCommand::goParked:
        console.requestSection(SidebarItem::parked);
        break;
    case PaletteCommand::clearFilters:
        console.clearFilters();
        break;
    }
}

// Does not check the range; callers pass 0 or a clamped index. The action index returns to 0 even
// when the row stays the same, while signal and disarming follow only a real move.
void PaletteModel::setHighlighted(int index)
{
    const int old = m_highlighted;
    m_highlighted = index;
    setActionIndex(0);
    if (old != index) {
        Q_EMIT highlightedChanged();
        disarm();
    }
}

// Steps through the actions when they have the focus, otherwise through the results. Actions wrap
// around, results stop at both ends.
void PaletteModel::move(int step)
{
    if (m_focusOnActions) {
        const std::optional<PaletteResult> hit = highlightedResult();
        const qsizetype count = hit ? actions(*hit).size() : 0;
        if (count == 0)
            return;
        // Adding count keeps the sum from going negative: with 3 actions, index 0 and step -1 this
        // gives (0 - 1 + 3) % 3 = 2. It holds for steps down to -count.
        setActionIndex(int((m_actionIndex + step + count) % count));
        return;
    }
    if (m_results.isEmpty())
        return;
    // With 5 results, a step of 1 from row 4 stays on row 4, and larger steps stop at the ends as
    // well.
    setHighlighted(std::clamp(m_highlighted + step, 0, int(m_results.size()) - 1));
}

// The focus moves to the actions only if there are some, or there would be nothing to step
// through. Either way the choice starts again at the first action.
void PaletteModel::toggleActionFocus()
{
    const std::optional<PaletteResult> hit = highlightedResult();
    if (!hit || actions(*hit).isEmpty())
        return;
    setFocusOnActions(!m_focusOnActions);
    setActionIndex(0);
}

// With the focus on the actions the chosen one runs, whatever its role and whatever alternate
// says. Otherwise the first action with the wanted role runs.
void PaletteModel::activate(bool alternate)
{
    const std::optional<PaletteResult> hit = highlightedResult();
    if (!hit)
        return;
    const QList<PaletteAction> list = actions(*hit);
    if (list.isEmpty())
        return;
    if (m_focusOnActions) {
        // The list is rebuilt on each call and may have become shorter since the index was set;
        // then nothing runs.
        if (m_actionIndex >= 0 && m_actionIndex < list.size())
            run(list[m_actionIndex]);
        return;
    }
    const Role wanted = alternate ? Role::alternate : Role::primary;
    for (const PaletteAction &action : list) {
        if (action.role == wanted) {
            run(action);
            return;
        }
    }
    // No action has the wanted role: a parked call, for instance, offers a primary one only, so
    // the alternate key retrieves it too.
    run(list.first());
}

// An action marked confirm arms at the first press and returns with the palette still open; only a
// confirmed press goes on to the lower part. Other actions go there directly.
void PaletteModel::run(const PaletteAction &action)
{
    if (action.confirm) {
        // press() works on a copy, so that setConfirm() can compare old and new state and signal a
        // real change.
        TwoStepConfirm state = m_confirm;
        const TwoStepConfirm::Outcome outcome = state.press(action.id, m_clock.now());
        setConfirm(state);
        switch (outcome) {
        case TwoStepConfirm::Outcome::armed: {
            // Otherwise the timer of an earlier arming could clear this one too soon.
            m_disarmTask.cancel();
            m_disarmTask = m_clock.after(armWindow, this, [this] {
                TwoStepConfirm cleared = m_confirm;
                // Only the key is cleared; without it isArmed() is false whatever the stored time.
                cleared.armedKey.reset();
                setConfirm(cleared);
            });
            return;
        }
        case TwoStepConfirm::Outcome::ignored:
            return;
        case TwoStepConfirm::Outcome::confirmed:
            m_disarmTask.cancel();
            break;
        }
    }
    // The palette (and this model) may be gone once the console closes it.
    const std::function<void()> perform = action.perform;
    // Closing comes before performing, so an action that opens something does not have it closed
    // again. After this call neither the members nor the action reference may be read; the local
    // copy of the closure is all that is used.
    m_console.closePalette();
    if (perform)
        perform();
}

// Withdraws a pending confirmation and its timer, so that the next press has to arm again. With
// nothing armed no signal is sent.
void PaletteModel::disarm()
{
    m_disarmTask.cancel();
    if (m_confirm.armedKey) {
        TwoStepConfirm cleared = m_confirm;
        cleared.armedKey.reset();
        setConfirm(cleared);
    }
}

// Checks the elapsed time as well as the key, so the answer does not hang on the timer having
// fired. At exactly armWindow the action no longer counts as armed.
bool PaletteModel::isArmed(const PaletteAction &action) const
{
    return action.confirm && m_confirm.armedKey == action.id
        && m_confirm.armedAt.msecsTo(m_clock.now()) < armWindow.count();
}

// Applies the same check for diallable characters as the call actions, but leaves the palette
// open.
void PaletteModel::dial(const QString &text) const
{
    dialTyped(m_console, text);
}

// Like the two setters below, stores first and signals after, and stays silent when nothing
// changes.
void PaletteModel::setFocusOnActions(bool on)
{
    if (m_focusOnActions == on)
        return;
    m_focusOnActions = on;
    Q_EMIT focusOnActionsChanged();
}

void PaletteModel::setActionIndex(int index)
{
    if (m_actionIndex == index)
        return;
    m_actionIndex = index;
    Q_EMIT actionIndexChanged();
}

// All changes to the confirmation pass through here, which is what keeps confirmStateChanged in
// step with m_confirm.
void PaletteModel::setConfirm(const TwoStepConfirm &state)
{
    if (m_confirm == state)
        return;
    m_confirm = state;
    Q_EMIT confirmStateChanged();
}
