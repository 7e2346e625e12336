// The console's keyboard rules, evaluated in order for every key press the
// application's key monitor hands over; the first rule that decides wins.
#include "operator/OperatorConsole.h"

#include "model/ActivityLogManager.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OwnCallController.h"
#include "operator/PanelStore.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

using Key = ConsoleKeyPress::Key;
using Focus = ConsoleKeyPress::Focus;

namespace {

// Rule 7 checks that the typed text is exactly one character before looking here, because
// contains() alone would also accept a run such as "12" or an empty text.
const QString dtmfKeys = QStringLiteral("0123456789*#");

} // namespace

// A rule can also decide with false: an open palette, a sheet on screen or an edited text field
// ends the evaluation there, so the later rules never see the key. Adding a rule therefore means
// choosing its place, not just its condition.
bool OperatorConsole::handleKey(const ConsoleKeyPress &k)
{
    ShellNavigation &nav = navigation();
    // 1. Gate: the main window only, no sheet over it, on a linked computer.
    if (!k.inMainWindow || !provisioned())
        return false;

    // 2. The open palette's keys.
    if (m_palette && m_activePalette && m_paletteKeys) {
        if (k.isReturn()) {
            m_paletteKeys->activate(k.ctrl);
            return true;
        }
        switch (k.key) {
        case Key::tab: m_paletteKeys->toggleActionFocus(); return true;
        case Key::escape: setPalette(std::nullopt); return true;
        case Key::down: m_paletteKeys->move(1); return true;
        case Key::up: m_paletteKeys->move(-1); return true;
        default: break;
        }
        // Ctrl+K opens the palette in rule 3, but this branch returns before reaching it, so the
        // closing half of the toggle has to live here.
        if (k.ctrl && k.characters == QLatin1String("k")) {
            setPalette(std::nullopt);
            return true;
        }
        return false;
    }

    // 3. Command shortcuts.
    const bool ctrlOnly = k.ctrl && !k.shift && !k.alt && !k.meta;
    const bool ctrlShift = k.ctrl && k.shift && !k.alt && !k.meta;
    // Ctrl+Shift+F and Ctrl+F both compare against a lower-case "f"; only the exact modifier sets
    // tell them apart.
    if (ctrlShift && k.characters == QLatin1String("f") && nav.isOnPanel()) {
        setTVMode(!nav.tvMode(), true);
        return true;
    }
    if (ctrlOnly && k.characters == QLatin1String("k")) {
        nav.setShowShortcuts(false);
        setPalette(PaletteMode::general);
        return true;
    }
    if (ctrlOnly && k.characters == QLatin1String("/")) {
        nav.setShowShortcuts(!nav.showShortcuts());
        return true;
    }
    if (ctrlOnly && k.characters == QLatin1String("f"))
        return nav.requestSearchFocus();

    // 4. Escape closes the topmost thing.
    if (k.key == Key::escape)
        return dismissTopmost();

    // 5. The shortcuts sheet or the tips card on screen.
    if (nav.showShortcuts() || nav.showTips()) {
        // Return and Space close the sheet or card. Other keys stop here too, so nothing on the
        // panel behind it answers or dials.
        if (k.isReturn() || k.key == Key::space) {
            dismissTopmost();
            return true;
        }
        return false;
    }

    // 6. A text field being edited keeps its keys (digits are never tones).
    if (k.focus == Focus::textField) {
        // Return still answers from a text field, but only an empty one: "  " counts as empty,
        // while a field holding "20" keeps its Return.
        if (k.isReturn() && k.noModifiers() && m_ownCalls->ownSIPCallIsRinging() && k.focusText.trimmed().isEmpty()) {
            if (SIPManager *phone = sip())
                phone->answerCall();
            activityLog().log(QStringLiteral("Usuario contestó la llamada (↩ con el campo vacío)"),
                              LogEntry::LogLevel::info, QStringLiteral("CALL"));
            return true;
        }
        return false;
    }

    // 7. Tones while the pad is open.
    if (nav.dtmfPadOpen() && !k.meta && !k.ctrl) {
        // Shift and Alt are let through because many keyboard layouts need them for * and #. A key
        // that is no tone, or a press with no call in progress, goes on to the rules below.
        if (k.text.size() == 1 && dtmfKeys.contains(k.text) && m_ownCalls->ownSIPCallInProgress()) {
            if (SIPManager *phone = sip())
                phone->sendDTMF(k.text);
            m_ownCalls->appendDtmfSent(k.text);
            return true;
        }
    }

    // 8. Return answers the softphone's ringing call, unless a button has the focus.
    if (k.isReturn() && k.noModifiers() && m_ownCalls->ownSIPCallIsRinging() && k.focus != Focus::button) {
        if (SIPManager *phone = sip())
            phone->answerCall();
        activityLog().log(QStringLiteral("Usuario contestó la llamada (↩)"), LogEntry::LogLevel::info,
                          QStringLiteral("CALL"));
        return true;
    }

    // 9. Panel keys: answering and the favourites.
    if (!nav.isOnPanel() || k.ctrl || k.alt || k.meta)
        return false;
    // Rule 8 has already taken plain Return for a ringing softphone call. A focused button keeps
    // Return and Space, so pressing it does not answer a call as well.
    if ((k.isReturn() || k.key == Key::space) && !k.shift && k.focus != Focus::button) {
        answerOldestRinging();
        return true;
    }
    // Shift is left out of the gate above because here it selects the attended transfer.
    if (k.favoriteDigit >= 1 && k.favoriteDigit <= 9) {
        favoriteKey(k.favoriteDigit, k.shift);
        return true;
    }
    return false;
}

// Closes one thing per call, so stacked items need one Escape each; false means nothing was left
// to close. The order of the checks is the order of closing.
bool OperatorConsole::dismissTopmost()
{
    ShellNavigation &nav = navigation();
    if (m_palette) {
        setPalette(std::nullopt);
        return true;
    }
    if (nav.dtmfPadOpen()) {
        nav.setDtmfPadOpen(false);
        return true;
    }
    if (nav.showShortcuts()) {
        nav.setShowShortcuts(false);
        return true;
    }
    if (nav.showTips()) {
        nav.setShowTips(false);
        layoutStore().markTipsSeen();
        return true;
    }
    if (nav.tvMode()) {
        setTVMode(false, true);
        return true;
    }
    // The selection goes before the filters, and both count only while the panel is showing: with
    // both set, the first Escape drops the selection and the second clears the filters.
    if (m_selectedNumber && nav.isOnPanel()) {
        setSelectedNumber(std::nullopt);
        return true;
    }
    if (nav.isOnPanel() && hasActiveFilters()) {
        clearFilters();
        return true;
    }
    return false;
}

// The digit means two things: without an own call it reveals and dials the favourite, during one
// it transfers that call to the favourite.
void OperatorConsole::favoriteKey(int position, bool shift)
{
    const QList<OperatorExtensionDTO> &favorites = m_panelStore->panel().favorites;
    // Positions count from 1. With three favourites, key 5 posts "No hay favorito 5"; an empty
    // list fails the same test but gets the hint on how to mark favourites.
    if (position < 1 || position > favorites.size()) {
        postNotice(favorites.isEmpty() ? QStringLiteral("Marca favoritos con ★ para usar las teclas 1–9")
                                       : QStringLiteral("No hay favorito ") + QString::number(position),
                   int(Notice::Kind::info), QStringLiteral("star"));
        return;
    }
    // A copy, not a reference into the panel's list, so the number stays valid even if that list
    // changes during the calls below.
    const QString number = favorites.at(position - 1).number;
    if (!m_ownCalls->ownCall()) {
        revealExtension(number);
        dial(number);
        return;
    }
    m_ownCalls->transferOwnCall(number, shift);
}
