/*
 * Turns the raw names, numbers and states of extensions, queues and calls into what the panel
 * shows. Most labels rest on two decisions: looksLikeName() tells a real name from a number or an
 * "ext" label, and shortNumber() prefers the server's short form over one cut from the dial
 * string. The remaining methods settle which presence and which call represent an extension that
 * has several candidates. Everything is computed on demand from the object's fields, with no order
 * of calls to respect.
 */
#include "operator/OperatorDisplay.h"

#include "model/PhoneNumber.h"
#include "operator/LiveCall.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/QueueStatus.h"

#include <QStringList>

namespace {

// Covers tabs and Unicode spaces, the no-break space among them, but not line breaks.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool allOf(const QString &text, QStringView extra)
{
    return PhoneNumber::onlyDigitsAnd(text, extra);
}

// Case- and accent-insensitive form used to spot "ext"/"extension" labels.
QString folded(const QString &text)
{
    // Decomposing splits an accented letter into the base letter and a combining mark, and the
    // loop drops the mark: "Extensión" becomes "extension".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded().toLower();
}

// Absent and blank text both come out empty, so callers need a single test.
QString trimmedOptional(const std::optional<QString> &text)
{
    return text ? trimBlanks(*text) : QString();
}

} // namespace

// Unlike QString::trimmed(), this leaves line breaks at the ends in place.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Takes the last non-empty piece between asterisks and at most its last four characters:
// "100*2201" gives "2201" and "12345" gives "2345". A text made only of asterisks has no pieces
// and is used as it is.
QString shortExtension(const QString &dialString)
{
    const QStringList pieces = dialString.split(QLatin1Char('*'), Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? dialString : pieces.last();
    return last.right(4);
}

// Rejects empty text, bare numbers with their punctuation, and extension labels. "Ext. 201" is no
// name, while "Ext. Ventas" and "Externa" are, because what follows the prefix is not a number.
bool looksLikeName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (allOf(trimmed, u" +*-#()."))
        return false;
    // Only a text that folds to one starting with "e" can be an "ext..."
    // label: a plain ASCII first letter settles it without folding, which
    // the panel's sorts rely on over thousands of names.
    if (const char16_t first = trimmed.front().unicode(); first < 0x80 && first != u'e' && first != u'E')
        return true;
    const QString f = folded(trimmed);
    for (const char *prefix : {"extension", "ext.", "ext"}) {
        const QLatin1StringView p(prefix);
        if (!f.startsWith(p))
            continue;
        // Separators around the number are stripped so that "ext.: 201 -" is reduced to "201".
        QString rest = f.mid(p.size());
        const QLatin1StringView strip(" .:-#");
        qsizetype b = 0;
        qsizetype e = rest.size();
        while (b < e && strip.contains(rest.at(b)))
            ++b;
        while (e > b && strip.contains(rest.at(e - 1)))
            --e;
        rest = rest.mid(b, e - b);
        // The asterisk is allowed so that "ext 100*201" is recognised as a label too. An empty
        // rest decides nothing, so a bare "Ext" ends up accepted as a name.
        if (!rest.isEmpty() && allOf(rest, u"*"))
            return false;
    }
    return true;
}

// ---- extension ----------------------------------------------------------------

QString OperatorExtensionDTO::shortNumber() const
{
    const QString server = trimmedOptional(serverShortNumber);
    return server.isEmpty() ? shortExtension(number) : server;
}

// The three label forms differ only when there is a real name: for "Recepción" on 201 this gives
// "Recepción", displayLabel() "Recepción · 201" and noticeLabel() "Recepción (201)". Without one
// they all give "Ext. 201".
QString OperatorExtensionDTO::displayName() const
{
    return looksLikeName(name) ? name : QStringLiteral("Ext. ") + shortNumber();
}

QString noticeLabel(const QString &name, const QString &shortNumber)
{
    return looksLikeName(name) ? name + QStringLiteral(" (") + shortNumber + QLatin1Char(')')
                               : QStringLiteral("Ext. ") + shortNumber;
}

QString OperatorExtensionDTO::displayLabel() const
{
    return looksLikeName(name) ? name + QStringLiteral(" \u00B7 ") + shortNumber()
                               : QStringLiteral("Ext. ") + shortNumber();
}

std::optional<QString> OperatorExtensionDTO::trimmedDepartment() const
{
    if (!department)
        return std::nullopt;
    const QString t = department->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A department wins over the type, so a queue assigned to one is listed with that department and
// not under "Colas".
QString OperatorExtensionDTO::sectionTitle() const
{
    if (const auto dept = trimmedDepartment())
        return *dept;
    switch (type) {
    case ExtensionType::user: return QStringLiteral("Sin departamento");
    case ExtensionType::queue: return QStringLiteral("Colas");
    case ExtensionType::ivr: return QStringLiteral("IVR");
    case ExtensionType::ringGroup: return QStringLiteral("Grupos de timbrado");
    case ExtensionType::conference: return QStringLiteral("Conferencias");
    }
    return QStringLiteral("Sin departamento");
}

// The number appears only beside a real name, since otherwise displayName() already shows it. A
// user with neither name nor department leaves no parts and gets the fixed text.
QString OperatorExtensionDTO::subtitle() const
{
    QStringList parts;
    if (looksLikeName(name))
        parts.append(QStringLiteral("Ext. ") + shortNumber());
    if (const auto dept = trimmedDepartment()) {
        parts.append(*dept);
    } else {
        switch (type) {
        case ExtensionType::queue: parts.append(QStringLiteral("Cola")); break;
        case ExtensionType::ivr: parts.append(QStringLiteral("IVR")); break;
        case ExtensionType::ringGroup: parts.append(QStringLiteral("Grupo de timbrado")); break;
        case ExtensionType::conference: parts.append(QStringLiteral("Conferencia")); break;
        case ExtensionType::user: break;
        }
    }
    if (parts.isEmpty())
        return QStringLiteral("Sin nombre asignado");
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Do-not-disturb overrides available, ringing and offline, but a conversation in progress or on
// hold stays visible.
PresenceState OperatorExtensionDTO::effectivePresence() const
{
    if (dnd && presence != PresenceState::talking && presence != PresenceState::held)
        return PresenceState::dnd;
    return presence;
}

bool OperatorExtensionDTO::isRinging() const
{
    if (presence == PresenceState::ringing)
        return true;
    return std::any_of(calls.cbegin(), calls.cend(),
                       [](const LiveCall &c) { return c.state == LiveCallState::ringing; });
}

// Talking outranks ringing, and ringing outranks held. The comparison is strict, so the earliest
// call wins a tie: from held, ringing A, ringing B the result is A.
std::optional<LiveCall> OperatorExtensionDTO::primaryCall() const
{
    if (calls.isEmpty())
        return std::nullopt;
    const auto rank = [](LiveCallState s) {
        switch (s) {
        case LiveCallState::talking: return 3;
        case LiveCallState::ringing: return 2;
        case LiveCallState::held: return 1;
        }
        return 0;
    };
    const LiveCall *best = &calls.first();
    for (const LiveCall &c : calls) {
        if (rank(c.state) > rank(best->state))
            best = &c;
    }
    return *best;
}

// ---- queue and call -------------------------------------------------------------

QString QueueStatus::shortNumber() const
{
    const QString server = trimmedOptional(serverShortNumber);
    return server.isEmpty() ? shortExtension(number) : server;
}

// The server's flag is final when present, even if it is false beside non-zero figures. Without
// it, one positive figure is enough, so a queue with only zeros counts as having no statistics.
bool QueueStatus::hasStats() const
{
    if (statsAvailable)
        return *statsAvailable;
    return waiting > 0 || longestWaitSeconds > 0 || answeredToday.value_or(0) > 0 || abandonedToday.value_or(0) > 0
        || slaPercent.value_or(0.0) > 0.0;
}

// A name that merely repeats the number, or consists of digits and dialling signs, tells the
// operator nothing new and counts as missing.
bool LiveCall::lacksPeerName() const
{
    if (!peerName)
        return true;
    const QString name = trimBlanks(*peerName);
    return name.isEmpty() || name == trimBlanks(peerNumber) || name == peerNumber || allOf(name, u" +*-");
}
