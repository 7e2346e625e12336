/*
 * Builds the action menu of one extension from a snapshot of its state. populate() first reads
 * what decides which entries appear: whether the extension is the operator's own, the calls,
 * favorite, note, groups, service mark and DND. It then appends the entries in a fixed order. Each
 * handler holds copies of the values it needs and a QPointer to the console or the store, and does
 * nothing once that object is gone. Some handlers look the state up again when triggered and
 * others act on the snapshot, so check which kind an entry is before changing it.
 */
#include "operator/views/cards/ExtensionContextMenu.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OwnCallController.h"
#include "sip/SIPManager.h"
#include "ui/Icons.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/MenuEntry.h"

#include <QMenu>

ExtensionContextMenu::Services ExtensionContextMenu::Services::of(OperatorConsole &console)
{
    // These are plain addresses of objects the console hands out by reference, so the result must
    // not be used after the console is gone.
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    return s;
}

void ExtensionContextMenu::showDetail(OperatorConsole &console, const QString &number)
{
    console.revealExtension(number);
}

namespace {

QAction *addEntry(QMenu &menu, const QString &text, const QString &symbol, std::function<void()> effect)
{
    return ui::addMenuEntry(menu, text, symbol, ui::Color::textPrimary(), std::move(effect));
}

// An empty optional gives false, and so does a call that still rings; a call in any other state,
// held included, passes.
bool usable(const std::optional<LiveCall> &call)
{
    return call && call->state != LiveCallState::ringing;
}

} // namespace

// Without a console or a store the menu is left as it came. Entries are appended and nothing is
// cleared, so filling the same menu twice would double them.
void ExtensionContextMenu::populate(QMenu &menu, const OperatorExtensionDTO &ext, const Services &services)
{
    OperatorConsole *console = services.console;
    OperatorLayoutStore *store = services.store;
    if (!console || !store)
        return;
    const QString n = ext.number;
    // The service is optional: without it the console decides whether the number is the operator's
    // own.
    const bool own = services.service ? services.service->isOwnExtension(n) : console->isOwnNumber(n);
    const std::optional<OwnCall> ownCall = console->ownCalls().ownCall();
    const std::optional<LiveCall> shown = ext.primaryCall();
    const bool ringing = ext.isRinging();
    const OperatorLayout &layout = store->layout();
    const bool favorite = layout.favorites.contains(n);
    const QString note = store->note(n);
    const std::optional<QString> group = store->customGroup(n);
    const QStringList groupNames = store->customGroupNames();
    const bool service = layout.services.contains(n);
    const bool dnd = ext.dnd;
    // The actions outlive neither the menu nor the console they act on.
    QPointer<OperatorConsole> c(console);
    QPointer<OperatorLayoutStore> st(store);

    if (!own) {
        addEntry(menu, QStringLiteral("Llamar"), QStringLiteral("phone.fill"), [c, n] {
            if (c)
                c->dial(n);
        });
        // The own call only decides whether these two entries appear. The handlers pass just the
        // number, with false for the direct transfer and true for the one with consultation.
        if (ownCall) {
            addEntry(menu, QStringLiteral("Pasarle mi llamada (directa)"), QStringLiteral("arrow.uturn.right"), [c, n] {
                if (c)
                    c->ownCalls().transferOwnCall(n, false);
            });
            addEntry(menu, QStringLiteral("Pasarle mi llamada (con consulta)"), QStringLiteral("person.wave.2"), [c, n] {
                if (c)
                    c->ownCalls().transferOwnCall(n, true);
            });
        }
        if (ringing) {
            addEntry(menu, QStringLiteral("Capturar llamada"), QStringLiteral("hand.raised.fill"), [c, n] {
                if (c)
                    c->pickup(n);
            });
        }
    }
    if (usable(shown)) {
        const LiveCall call = *shown;
        // The handler keeps whole copies of the call and the extension, so the palette opens on
        // the call the operator saw even if the extension has moved on to another one.
        addEntry(menu, QStringLiteral("Transferir su llamada…"), QStringLiteral("arrow.uturn.right.circle"),
                 [c, call, ext] {
                     if (!c)
                         return;
                     c->navigation().setShowShortcuts(false);
                     c->openTransferPalette(PaletteTransferSource::pbx(call, ext));
                 });
        // The operator's own extension goes through the own call, another extension through its
        // shown call. If the extension is own but ownCall is empty, neither branch runs and the
        // menu has no hold entry.
        if (own && ownCall) {
            const bool held = ownCall->isHeld;
            addEntry(menu, held ? QStringLiteral("Reanudar mi llamada") : QStringLiteral("Retener mi llamada"),
                     held ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), [c] {
                         if (!c)
                             return;
                         // The own call may have changed since the menu opened.
                         const std::optional<OwnCall> now = c->ownCalls().ownCall();
                         if (!now)
                             return;
                         // A SIP call is held on the softphone itself, and the others through the
                         // console. The latter branches dereference pbxCall, so an own call that
                         // is not SIP must carry one.
                         if (now->isSip()) {
                             if (SIPManager *phone = c->softphone())
                                 phone->setHeld(!now->isHeld);
                         } else if (now->isHeld) {
                             c->resume(*now->pbxCall);
                         } else {
                             c->hold(*now->pbxCall);
                         }
                     });
        } else if (!own) {
            // Here the state from the opening is captured along with the call, so the action
            // always matches the label: an entry that reads "Reanudar" calls resume() even if the
            // call has changed since.
            const bool held = call.state == LiveCallState::held;
            addEntry(menu, held ? QStringLiteral("Reanudar su llamada") : QStringLiteral("Retener su llamada"),
                     held ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), [c, call, held] {
                         if (!c)
                             return;
                         if (held)
                             c->resume(call);
                         else
                             c->hold(call);
                     });
        }
        addEntry(menu, QStringLiteral("Aparcar su llamada"), QStringLiteral("parkingsign"), [c, call] {
            if (c)
                c->park(call.id, call.peerName.value_or(call.peerNumber));
        });
    }
    // Supervision needs a conversation in progress, so a held call gets the entries above but not
    // this submenu.
    if (shown && shown->state == LiveCallState::talking && !own) {
        QMenu *sup = menu.addMenu(ui::iconSet(QStringLiteral("ear"), ui::Color::textPrimary(), 16),
                                  QStringLiteral("Supervisar"));
        addEntry(*sup, QStringLiteral("Escuchar"), QStringLiteral("ear.fill"), [c, n] {
            if (c)
                c->monitor(n, SupervisorMode::listen);
        });
        addEntry(*sup, QStringLiteral("Susurrar"), QStringLiteral("mouth.fill"), [c, n] {
            if (c)
                c->monitor(n, SupervisorMode::whisper);
        });
        sup->addSeparator();
        // Barging in and hanging up are not run from this menu; the entry only reveals the
        // extension through showDetail().
        addEntry(*sup, QStringLiteral("Intervenir o colgar: abrir la ficha…"), QStringLiteral("person.3.fill"), [c, n] {
            if (c)
                showDetail(*c, n);
        });
    }
    addEntry(menu, QStringLiteral("Ver detalle e historial"), QStringLiteral("info.circle"), [c, n] {
        if (c)
            showDetail(*c, n);
    });

    menu.addSeparator();
    // The label and symbol come from the opening, while toggleFavorite() gets only the number and
    // no wanted state. The service entry at the end works the same way.
    addEntry(menu, favorite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Marcar favorito"),
             favorite ? QStringLiteral("star.slash") : QStringLiteral("star"), [st, n] {
                 if (st)
                     st->toggleFavorite(n);
             });
    addEntry(menu, note.isEmpty() ? QStringLiteral("Añadir nota local…") : QStringLiteral("Editar nota local…"),
             QStringLiteral("note.text"), [c, n] {
                 if (c)
                     c->setNoteTarget(n);
             });
    // QMenu reads "&" in a title as a mnemonic mark, so a group name such as "A&B" has to go
    // through menuEscaped() before it becomes part of the title.
    QMenu *groups = menu.addMenu(ui::iconSet(QStringLiteral("folder"), ui::Color::textPrimary(), 16),
                                 group ? QStringLiteral("Grupo: ") + ui::menuEscaped(*group) : QStringLiteral("Asignar a grupo"));
    QAction *none = addEntry(*groups, QStringLiteral("Sin grupo"), group ? QString() : QStringLiteral("checkmark"), [st, n] {
        if (!st)
            return;
        // customGroups is keyed by extension number. The layout is copied, changed and set back as
        // a whole, and the copy is taken at the press so that edits made while the menu was open
        // are kept.
        OperatorLayout copy = st->layout();
        copy.customGroups.remove(n);
        st->setLayout(copy);
    });
    // The tick beside the current group is an icon picked while filling the menu, not Qt's check
    // state.
    none->setCheckable(false);
    for (const QString &name : groupNames) {
        // The capture copies the name, because groupNames is local and is gone by the time the
        // entry is triggered.
        addEntry(*groups, name, group && *group == name ? QStringLiteral("checkmark") : QString(), [st, n, name] {
            if (st)
                st->setCustomGroup(name, n);
        });
    }
    groups->addSeparator();
    addEntry(*groups, QStringLiteral("Nuevo grupo…"), QStringLiteral("plus"), [c, n] {
        if (c)
            c->setNewGroupTarget(n);
    });
    // The wanted state is fixed at the opening: with dnd false the entry reads "Activar" and sends
    // true, whatever has happened in between.
    addEntry(menu, dnd ? QStringLiteral("Desactivar No molestar") : QStringLiteral("Activar No molestar"),
             dnd ? QStringLiteral("bell") : QStringLiteral("minus.circle"), [c, n, dnd] {
                 if (c)
                     c->setDND(n, !dnd);
             });

    menu.addSeparator();
    addEntry(menu, QStringLiteral("Ocultar del panel"), QStringLiteral("eye.slash"), [c, n] {
        if (c)
            c->hideFromPanel(n);
    });
    addEntry(menu, service ? QStringLiteral("No es servicio/IA") : QStringLiteral("Marcar como servicio/IA"),
             service ? QStringLiteral("person") : QStringLiteral("cpu"), [st, n] {
                 if (st)
                     st->toggleService(n);
             });
}
