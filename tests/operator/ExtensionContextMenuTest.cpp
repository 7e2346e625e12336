// The extension's action menu: which entries show in each state (own line,
// own call, ringing, talking, held), their texts and symbols, and that the
// entries reach the console, the layout store and, over HTTPS, the backend
// stand-in. Also the card as a drop target: a call dropped on it is
// transferred there, a payload of another program or onto the own card is
// refused.
#include "operator/CardSamples.h"
#include "operator/ConsoleFixture.h"
#include "operator/OperatorTestAccess.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/cards/ExtensionContextMenu.h"
#include "support/Pictures.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QTextDocument>
#include <QToolTip>

using cardsamples::call;
using cardsamples::ext;

namespace {

// The menu as text: one line per entry, "---" for separators, a submenu as
// "title > entry | entry".
QStringList entries(QMenu &menu)
{
    // Recursion turns a whole submenu into one list element, so a menu with a group submenu still
    // compares as a flat list. Separators inside the submenu come out as "---" between the bars
    // too: a title "T" over A, a separator and B gives "T > A | --- | B".
    QStringList out;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            out.append(QStringLiteral("---"));
        else if (a->menu())
            out.append(a->text() + QStringLiteral(" > ") + entries(*a->menu()).join(QStringLiteral(" | ")));
        else
            out.append(a->text());
    }
    return out;
}

// Depth-first search for an exact text; null when nothing matches. An entry's own text is tested
// before its submenu is entered, so submenu titles can be found as well. Texts are compared raw: a
// doubled "&&" must be passed doubled. The action found belongs to its menu and must not outlive
// it.
QAction *find(QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = find(*a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Adds the menu and card helpers to the console fixture. Each helper builds its menu anew from the
// extension passed in and the fixture's current console, store and service, so a test can change
// one of these and ask again to see the effect.
class ExtensionContextMenuTest : public ConsoleFixture {
protected:
    // The pointers are borrowed from the fixture's smart pointers, so a menu built with them must
    // be gone before the fixture is torn down.
    ExtensionContextMenu::Services services()
    {
        ExtensionContextMenu::Services s;
        s.console = m_console.get();
        s.store = m_layouts.get();
        s.service = m_service.get();
        return s;
    }
    // The menu lives only for this call. The returned texts are a picture of the state at that
    // moment and do not follow later changes in the store.
    QStringList menuFor(const OperatorExtensionDTO &e)
    {
        QMenu menu;
        ExtensionContextMenu::populate(menu, e, services());
        return entries(menu);
    }
    // Triggers the entry while the menu, and with it the action, is still alive on the stack. The
    // fatal assertion leaves only this function, not the calling test; the failure message carries
    // the missing text.
    void choose(const OperatorExtensionDTO &e, const QString &text)
    {
        QMenu menu;
        ExtensionContextMenu::populate(menu, e, services());
        QAction *a = find(menu, text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        a->trigger();
    }
    // A card needs the ticker and the pulse on top of what a menu needs. Both are members of this
    // fixture, so cards are created as locals of a test body and are destroyed before them.
    ExtensionCardView::Services cardServices()
    {
        ExtensionCardView::Services s;
        s.console = m_console.get();
        s.store = m_layouts.get();
        s.service = m_service.get();
        s.ticker = &m_ticker;
        s.pulse = &m_pulse;
        return s;
    }

    // Both drivers are built from the base fixture's m_clock, which is constructed before the
    // members of this derived class.
    LiveTicker m_ticker{m_clock};
    PulseDriver m_pulse{m_clock};
};

// The end of the menu for an extension without favourite, note, group or service mark and with "No
// molestar" off. Tests append it directly to the expected call entries: no separator stands
// between the two parts, and with no call entries the menu starts with "Ver detalle e historial".
const QStringList tail{QStringLiteral("Ver detalle e historial"), QStringLiteral("---"),
                       QStringLiteral("Marcar favorito"), QStringLiteral("Añadir nota local…"),
                       QStringLiteral("Asignar a grupo > Sin grupo | --- | Nuevo grupo…"),
                       QStringLiteral("Activar No molestar"), QStringLiteral("---"), QStringLiteral("Ocultar del panel"),
                       QStringLiteral("Marcar como servicio/IA")};

} // namespace

TEST_F(ExtensionContextMenuTest, EntriesPerState)
{
    const QDateTime now = m_clock.now();
    const LiveCall ringing = call("r1", "600111222", std::nullopt, LiveCallState::ringing, now);
    const LiveCall talking = call("t1", "600333444", QStringLiteral("Cliente"), LiveCallState::talking, now);
    const LiveCall held = call("h1", "600555666", std::nullopt, LiveCallState::held, now);
    const QString supervise = QStringLiteral("Supervisar > Escuchar | Susurrar | --- | Intervenir o colgar: abrir la ficha…");
    // Each row gives only the entries in front of the common tail. Two rows carry two calls: with
    // ringing and talking, the entries of the talking call appear together with "Capturar
    // llamada"; with held listed before ringing, the ringing call still decides, so list order
    // does not. The rows for 201 have no "Llamar".
    const struct {
        const char *what;
        OperatorExtensionDTO e;
        QStringList head;
    } cases[] = {
        {"free line, no own call", ext("203", QStringLiteral("Ana"), PresenceState::available), {QStringLiteral("Llamar")}},
        {"only a ringing call", ext("203", QStringLiteral("Ana"), PresenceState::ringing, {ringing}),
         {QStringLiteral("Llamar"), QStringLiteral("Capturar llamada")}},
        {"talking and ringing", ext("203", QStringLiteral("Ana"), PresenceState::talking, {ringing, talking}),
         {QStringLiteral("Llamar"), QStringLiteral("Capturar llamada"), QStringLiteral("Transferir su llamada…"),
          QStringLiteral("Retener su llamada"), QStringLiteral("Aparcar su llamada"), supervise}},
        {"ringing and held: the ringing one is shown", ext("203", QStringLiteral("Ana"), PresenceState::ringing, {held, ringing}),
         {QStringLiteral("Llamar"), QStringLiteral("Capturar llamada")}},
        {"only held", ext("203", QStringLiteral("Ana"), PresenceState::held, {held}),
         {QStringLiteral("Llamar"), QStringLiteral("Transferir su llamada…"), QStringLiteral("Reanudar su llamada"),
          QStringLiteral("Aparcar su llamada")}},
        {"own line talking, no own call", ext("201", QStringLiteral("Operadora"), PresenceState::talking, {talking}),
         {QStringLiteral("Transferir su llamada…"), QStringLiteral("Aparcar su llamada")}},
        {"own line ringing", ext("201", QStringLiteral("Operadora"), PresenceState::ringing, {ringing}), {}},
    };
    // A non-fatal check, so one wrong row does not hide the rows after it; the row's description
    // names the state that failed.
    for (const auto &c : cases)
        EXPECT_EQ(menuFor(c.e), c.head + tail) << c.what;
}

TEST_F(ExtensionContextMenuTest, OwnCallAddsHandOverAndOwnHold)
{
    const QDateTime now = m_clock.now();
    // The operator talks on 201 through the PBX.
    OperatorPanelSnapshot snap;
    // 201 has to carry a talking call for the console to report an own call; 203 is the free line
    // it could be handed to. The assertions below use this order: index 0 is 201, index 1 is 203.
    snap.extensions = {ext("201", QStringLiteral("Operadora"), PresenceState::talking,
                           {call("own", "699000111", QStringLiteral("Cliente"), LiveCallState::talking, now.addSecs(-30))}),
                       ext("203", QStringLiteral("Ana"), PresenceState::available)};
    // Puts the snapshot into the service without any request. The console's own call follows from
    // it, which the next line makes sure of before any menu is compared.
    OperatorServiceTestAccess::apply(*m_service, snap);
    ASSERT_TRUE(m_console->ownCalls().ownCall().has_value());
    // Only the leading entries matter here, as the rest is covered by the table test. On a free
    // line, "Llamar" alone grows by the two ways of handing over the own call.
    EXPECT_EQ(menuFor(snap.extensions[1]).mid(0, 3),
              (QStringList{QStringLiteral("Llamar"), QStringLiteral("Pasarle mi llamada (directa)"),
                           QStringLiteral("Pasarle mi llamada (con consulta)")}));
    // Hold on the own line is worded as "mi llamada" and appears only now. The table test shows
    // the same line talking without a known own call, and there the entry is missing.
    EXPECT_EQ(menuFor(snap.extensions[0]).mid(0, 3),
              (QStringList{QStringLiteral("Transferir su llamada…"), QStringLiteral("Retener mi llamada"),
                           QStringLiteral("Aparcar su llamada")}));
}

TEST_F(ExtensionContextMenuTest, LayoutEntriesFollowTheStoreAndActOnIt)
{
    OperatorExtensionDTO e = ext("203", QStringLiteral("Ana"), PresenceState::available);
    // The groups come into being through other extensions, so 203 itself is in none while both
    // names are on offer in its submenu.
    m_layouts->setCustomGroup(QStringLiteral("Turno & noche"), QStringLiteral("204"));
    m_layouts->setCustomGroup(QStringLiteral("Almacén"), QStringLiteral("205"));
    m_layouts->setNote(QStringLiteral("x"), QStringLiteral("203"));
    // The two changed texts have different sources: the note is read from the store by number, "No
    // molestar" from the extension passed in.
    e.dnd = true;
    const QStringList before = menuFor(e);
    EXPECT_TRUE(before.contains(QStringLiteral("Editar nota local…")));
    EXPECT_TRUE(before.contains(QStringLiteral("Desactivar No molestar")));
    // The submenu is one joined line in this list. If no line matched, value(0) would give an
    // empty string and the check below would fail without reading past the end.
    const QString groups = before.filter(QStringLiteral("Asignar a grupo")).value(0);
    EXPECT_TRUE(groups.contains(QStringLiteral("Turno && noche"))) << "a group name's & is no mnemonic";

    // The extension passed in stays the same from here on, so each changed text seen afterwards
    // can only come from the store.
    choose(e, QStringLiteral("Marcar favorito"));
    EXPECT_TRUE(m_layouts->layout().favorites.contains(QStringLiteral("203")));
    EXPECT_TRUE(menuFor(e).contains(QStringLiteral("Quitar de favoritos")));
    // The group name is an entry of the submenu, reached by the recursive search. The title still
    // reads "Asignar a grupo" at this point.
    choose(e, QStringLiteral("Almacén"));
    EXPECT_EQ(m_layouts->customGroup(QStringLiteral("203")), QStringLiteral("Almacén"));
    // The " >" is added by entries() for submenus only, so the match also shows that the new title
    // still opens the group list.
    EXPECT_TRUE(menuFor(e).filter(QStringLiteral("Grupo: Almacén >")).size() == 1);
    choose(e, QStringLiteral("Sin grupo"));
    EXPECT_FALSE(m_layouts->customGroup(QStringLiteral("203")).has_value());

    // Taken after the favourite was set and the group removed. Comparing the whole layout, not
    // just the service list, also catches side effects of marking and unmarking.
    const OperatorLayout original = m_layouts->layout();
    choose(e, QStringLiteral("Marcar como servicio/IA"));
    EXPECT_TRUE(m_layouts->layout().services.contains(QStringLiteral("203")));
    choose(e, QStringLiteral("No es servicio/IA"));
    EXPECT_EQ(m_layouts->layout(), original) << "twice leaves the layout as it was";

    // This entry and the next change nothing in the store themselves as far as the checks go: they
    // set a target on the console, the number whose note or new group is to be entered.
    choose(e, QStringLiteral("Editar nota local…"));
    EXPECT_EQ(m_console->noteTarget(), QStringLiteral("203"));
    choose(e, QStringLiteral("Nuevo grupo…"));
    EXPECT_EQ(m_console->newGroupTarget(), QStringLiteral("203"));
    // The spy records only signals sent after its construction, so it has to exist before the
    // entry is triggered.
    QSignalSpy scrolls(m_console.get(), &OperatorConsole::scrollRequest);
    choose(e, QStringLiteral("Ver detalle e historial"));
    EXPECT_EQ(m_console->selectedNumber(), QStringLiteral("203"));
    // Fatal, because first() on an empty spy would be invalid.
    ASSERT_EQ(scrolls.size(), 1);
    EXPECT_EQ(scrolls.first().first().toString(), QStringLiteral("203"));
    choose(e, QStringLiteral("Ocultar del panel"));
    EXPECT_TRUE(m_layouts->layout().hidden.contains(QStringLiteral("203")));
}

TEST_F(ExtensionContextMenuTest, CallEntriesReachTheBackend)
{
    ASSERT_TRUE(loadPanel());
    // A copy, so the menus built from it below keep offering the entries of the loaded state even
    // if the service updates the extension after an action.
    const OperatorExtensionDTO e100 = *m_service->extension(QStringLiteral("100"));
    const LiveCall shown = *e100.primaryCall();
    // A precondition for the rest: "Escuchar" is offered only for a talking call, and choose()
    // would not find it otherwise.
    ASSERT_EQ(shown.state, LiveCallState::talking);

    choose(e100, QStringLiteral("Aparcar su llamada"));
    // Waiting this way keeps the event loop running, which the network exchange needs. It ends as
    // soon as the count reaches one, at the latest after 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("park")) == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("park"))[QStringLiteral("call_id")].toString(), shown.id);

    // An entry inside "Supervisar"; the mode in the request tells listening from the other kind of
    // supervision.
    choose(e100, QStringLiteral("Escuchar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("monitor")) == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("monitor"))[QStringLiteral("mode")].toString(), QStringLiteral("listen"));

    OperatorExtensionDTO e = *m_service->extension(QStringLiteral("203"));
    // Remembered so that the test works with either starting state. The request carries the wanted
    // state, not a toggle: starting from false, "Activar No molestar" is chosen and the body must
    // say true.
    const bool dnd = e.dnd;
    choose(e, dnd ? QStringLiteral("Desactivar No molestar") : QStringLiteral("Activar No molestar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("set_dnd")) == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("set_dnd"))[QStringLiteral("dnd")].toBool(), !dnd);

    // Unlike parking, this entry needs a target first, so it is checked by the palette the console
    // opens in transfer mode.
    choose(e100, QStringLiteral("Transferir su llamada…"));
    EXPECT_EQ(m_console->palette(), PaletteMode::transfer);
    EXPECT_FALSE(m_console->navigation().showShortcuts());
}

TEST_F(ExtensionContextMenuTest, CallDroppedOnACardIsTransferredThere)
{
    ASSERT_TRUE(loadPanel());
    const LiveCall call100 = callOn("100");
    ExtensionCardView card(cardServices());
    ExtensionCardInputs in;
    in.ext = *m_service->extension(QStringLiteral("203"));
    card.setInputs(in);
    // A fixed size that contains the point (40, 40) used by the drag events below.
    card.resize(220, 90);
    card.show();

    const DraggableCall payload{call100.id, QStringLiteral("100"), QStringLiteral("Ana"), QStringLiteral("Cliente")};
    // The events keep only a raw pointer to the data, so it has to outlive both of them.
    std::unique_ptr<QMimeData> data(payload.toMimeData());
    // The drag is played by sending its events straight to the card. sendEvent returns after the
    // card has handled them, so acceptance can be read at once.
    QDragEnterEvent enter(QPoint(40, 40), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(card.dropTargeted());
    QDropEvent drop(QPointF(40, 40), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The highlight set on entering must go with the drop, as no leave event follows one.
    EXPECT_FALSE(card.dropTargeted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("transfer")) == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    const QJsonObject body = lastBody(QStringLiteral("transfer"));
    // The call comes from the payload and the target from the card: the call of 100 goes to 203,
    // with no consultation step.
    EXPECT_EQ(body[QStringLiteral("call_id")].toString(), call100.id);
    EXPECT_EQ(body[QStringLiteral("to")].toString(), QStringLiteral("203"));
    EXPECT_EQ(body[QStringLiteral("type")].toString(), QStringLiteral("blind"));
}

TEST_F(ExtensionContextMenuTest, ForeignPayloadsAndTheOwnCardAreRefused)
{
    ASSERT_TRUE(loadPanel());
    const LiveCall call100 = callOn("100");
    ExtensionCardView card(cardServices());
    ExtensionCardInputs in;
    in.ext = *m_service->extension(QStringLiteral("203"));
    card.setInputs(in);
    card.resize(220, 90);
    card.show();

    // The same call, its origin token changed by another program.
    const DraggableCall payload{call100.id, QStringLiteral("100"), QStringLiteral("Ana"), QStringLiteral("Cliente")};
    std::unique_ptr<QMimeData> ours(payload.toMimeData());
    // Only the origin is replaced and all other fields stay valid, so a refusal can be put down to
    // the origin alone.
    QJsonObject forged = QJsonDocument::fromJson(ours->data(QString(DraggableCall::mimeType))).object();
    forged.insert(QStringLiteral("origin"), QStringLiteral("not-ours"));
    QMimeData foreign;
    foreign.setData(QString(DraggableCall::mimeType), QJsonDocument(forged).toJson());
    // The second foreign payload names a real call id, but as plain text without the program's own
    // MIME type.
    QMimeData text;
    text.setText(call100.id);
    for (QMimeData *data : {&foreign, &text}) {
        QDragEnterEvent enter(QPoint(40, 40), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&card, &enter);
        EXPECT_FALSE(enter.isAccepted());
        EXPECT_FALSE(card.dropTargeted());
    }

    // The number stays 203 and the payload is now the genuine one, so the refusal below rests on
    // this flag alone.
    in.isOwn = true;
    card.setInputs(in);
    QDragEnterEvent enter(QPoint(40, 40), Qt::MoveAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "the own card takes no drop";
    // Sent although the enter event was refused, so that the drop handler's own check is tested
    // too and not only the highlight logic.
    QDropEvent drop(QPointF(40, 40), Qt::MoveAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &drop);
    EXPECT_FALSE(drop.isAccepted());
    // Lets work queued by the events run before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(QStringLiteral("transfer")), 0);
}

TEST_F(ExtensionContextMenuTest, CardButtonsAndClicks)
{
    ExtensionCardView card(cardServices());
    ExtensionCardInputs in;
    in.ext = ext("203", QStringLiteral("Ana"), PresenceState::available);
    card.setInputs(in);
    // The height depends on the inputs and the width, so the same width goes into both; the
    // painted controls clicked below need room.
    card.resize(220, ExtensionCardView::preferredHeight(in, 220));
    card.show();
    QSignalSpy scrolls(m_console.get(), &OperatorConsole::scrollRequest);

    // A click on the card selects it and asks for a scroll.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_EQ(m_console->selectedNumber(), QStringLiteral("203"));
    EXPECT_EQ(scrolls.size(), 1);

    // The more-actions square is an inert image until the pointer came by.
    EXPECT_FALSE(card.moreArmed());
    // The rectangle exists before arming, so the click really lands on the square and still must
    // open nothing.
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.controlRect(ExtensionCardView::Control::more).center());
    EXPECT_EQ(card.openMenu(), nullptr);
    // The pointer's arrival is simulated with a hand-made event. The same object is sent again
    // further down, before the star is clicked.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.moreArmed());
    EXPECT_FALSE(card.controlRect(ExtensionCardView::Control::star).isEmpty()) << "hovering shows the star";
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.controlRect(ExtensionCardView::Control::more).center());
    ASSERT_NE(card.openMenu(), nullptr);
    EXPECT_EQ(entries(*card.openMenu()).value(0), QStringLiteral("Llamar"));
    // Closed before going on, so that the popup does not take the later clicks and the next menu
    // check starts afresh.
    card.openMenu()->close();
    QEvent leave(QEvent::Leave);
    // Leaving the card does not disarm the square; only the first arrival of the pointer matters.
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_TRUE(card.moreArmed()) << "armed for good";

    // A secondary click opens the same menu.
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(30, 12), card.mapToGlobal(QPoint(30, 12)));
    // Sent directly, since a right mouse button event from QTest does not by itself produce a
    // context menu event.
    QCoreApplication::sendEvent(&card, &context);
    ASSERT_NE(card.openMenu(), nullptr);
    EXPECT_EQ(entries(*card.openMenu()).value(0), QStringLiteral("Llamar"));
    card.openMenu()->close();

    // The star toggles the favourite.
    QCoreApplication::sendEvent(&card, &enter);
    // The star's rectangle is asked for after the new enter event, because the star depends on
    // hovering and the pointer had left before.
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.controlRect(ExtensionCardView::Control::star).center());
    EXPECT_TRUE(m_layouts->layout().favorites.contains(QStringLiteral("203")));

    // Tooltips of the painted parts.
    EXPECT_EQ(card.toolTipAt(card.controlRect(ExtensionCardView::Control::call).center()), QStringLiteral("Llamar a Ana"));
    EXPECT_EQ(card.toolTipAt(card.controlRect(ExtensionCardView::Control::more).center()), QStringLiteral("Más acciones de Ana"));
    // The same point as the first click, outside the controls, so it gives the text for the card
    // as a whole: name, number and state.
    EXPECT_EQ(card.toolTipAt(QPoint(30, 12)), QStringLiteral("Ana · Ext. 203 · Disponible"));
    EXPECT_TRUE(card.accessibleName().startsWith(QStringLiteral("Ana")));
    // The interface is managed by Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    ASSERT_NE(a11y->actionInterface(), nullptr);
    // The painted call button is no widget of its own, so assistive tools reach it through an
    // action on the card's interface.
    EXPECT_TRUE(a11y->actionInterface()->actionNames().contains(QStringLiteral("Llamar")));
}

TEST_F(ExtensionContextMenuTest, ATooltipWithMarkupCharactersReadsAsTheNameWritten)
{
    ExtensionCardView card(cardServices());
    ExtensionCardInputs in;
    // Holds a tag pair and a bare ampersand. Shown as raw rich text, the name would lose its
    // "<b>"; escaped but shown as plain text, it would read "&lt;b&gt;".
    in.ext = ext("203", QStringLiteral("Ana <b>Recepción</b> & co"), PresenceState::available);
    card.setInputs(in);
    card.resize(220, ExtensionCardView::preferredHeight(in, 220));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    // What the tooltip window draws, as a reader sees it.
    const auto shownAt = [&](QPoint pos) {
        // The same event Qt sends when the pointer rests on a widget, so the path through the
        // card's event handling is tested, not just toolTipAt().
        QHelpEvent help(QEvent::ToolTip, pos, card.mapToGlobal(pos));
        QCoreApplication::sendEvent(&card, &help);
        // Read as the tooltip reads it: markup only when it looks like markup.
        const QString text = QToolTip::text();
        if (!Qt::mightBeRichText(text))
            return text;
        // Rendering to plain text drops tags and resolves entities, which leaves what a reader
        // would see.
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    };
    const QString body = shownAt(QPoint(30, 12));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Ana <b>Recepción</b> & co · Ext. 203"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("&lt;"))) << body.toStdString();
    // Looks for styling that leaked into the visible text, as would happen if a markup wrapper
    // were shown literally.
    EXPECT_FALSE(body.contains(QStringLiteral("white-space"))) << body.toStdString();
    // The tooltip is shared by the whole application, so it is hidden here rather than left over
    // for the next test.
    QToolTip::hideText();
}

TEST_F(ExtensionContextMenuTest, KeepsAPictureOfTheMenu)
{
    m_layouts->setCustomGroup(QStringLiteral("Turno de noche"), QStringLiteral("204"));
    // Gives 203 a group, so the submenu's title is "Grupo: Almacén", while the group of 204 fills
    // a further row of the list.
    m_layouts->setCustomGroup(QStringLiteral("Almacén"), QStringLiteral("203"));
    const QDateTime now = m_clock.now();
    const OperatorExtensionDTO e = ext("203", QStringLiteral("Ana García"), PresenceState::talking,
                                       {call("t1", "600333444", QStringLiteral("Cliente"), LiveCallState::talking, now)});
    QMenu menu;
    ExtensionContextMenu::populate(menu, e, services());
    // popup() returns at once, unlike exec(), so the test can open the submenu beside it and take
    // both pictures.
    menu.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    // Finds the submenu's title entry, not the "Almacén" row inside it, because the texts must
    // match in full.
    QAction *groups = find(menu, QStringLiteral("Grupo: Almacén"));
    ASSERT_NE(groups, nullptr);
    groups->menu()->popup(QPoint(menu.width(), 0));
    QCoreApplication::processEvents();
    // Every entry reads whole (a mnemonic "&" is no letter of it).
    for (const auto &[shown, picture] : {std::pair{&menu, "extension-menu"},
                                         std::pair{groups->menu(), "extension-menu-groups"}}) {
        pictures::keep(*shown, QStringLiteral("operator"), QString::fromLatin1(picture));
        EXPECT_TRUE(pictures::textsFit(*shown)) << picture;
        for (const QAction *a : shown->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            // QMenu draws whatever follows a tab as a separate shortcut column, so only the part
            // before it is the label.
            QString text = a->text().section(QLatin1Char('\t'), 0, 0);
            // The escaped pair is parked as a control character first, so that removing the single
            // mnemonic marks cannot eat it. "Turno && noche" becomes "Turno \x01 noche" and then
            // "Turno & noche", while "&Llamar" becomes "Llamar".
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
            text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
            EXPECT_TRUE(pictures::showsText(*shown, text)) << picture;
        }
    }
    // The submenu is closed before the menu that owns it.
    groups->menu()->close();
    menu.close();
}
