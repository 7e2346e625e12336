/*
 * Ranks lines, departments, queues, parked calls, contacts, a typed number and console commands
 * against a query and returns the best ones as ready-to-show hits. rankPalette() first brings the
 * caller's index up to date, then parses the query, gathers scored candidates and builds hits only
 * for those that make the list. rankPaletteReference() takes the plain route: no index, every
 * candidate built, then sorted and cut. Both go through makeQuery(), gather() and buildHit(), so a
 * scoring rule changed there applies to both.
 */
#include "operator/PaletteSearch.h"

#include "model/PhoneNumber.h"
#include "ui/Theme.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {

QCollator &collator()
{
    // One instance for the whole process, built on first use. Sort keys compare meaningfully only
    // when they come from the same collation rules, so the index's stored keys and those made in
    // rankPalette() both come from here.
    static QCollator instance{QLocale(QLocale::Spanish, QLocale::Spain)};
    return instance;
}

const QString kDot = QStringLiteral(" · ");

// The order matters: rankPalette() compares these values to restore gathering order, so they must
// follow the order of the blocks in gather().
enum class Source { ext, department, queue, parked, contact, number, command };

// A scored candidate before its hit is built.
struct Candidate {
    Source source;
    // Position in the source's own list in PaletteSearchData; for a command, in
    // allPaletteCommands. The typed number has no list and uses 0.
    qsizetype index;
    int score;
};

struct PresenceLook {
    const char *icon;
    const QColor &tint;
    const char *status;
};

PresenceLook presenceLook(PresenceState presence)
{
    // Offline leaves the switch for the final return, which also catches a value outside the
    // enumerators. Without a default label the compiler can warn about a presence that has no
    // case.
    switch (presence) {
    case PresenceState::available:
        return {"checkmark.circle.fill", ui::Color::success(), "Disponible"};
    case PresenceState::ringing:
        return {"bell.fill", ui::Color::alert(), "Sonando"};
    case PresenceState::talking:
        return {"phone.fill", ui::Color::alert(), "En llamada"};
    case PresenceState::held:
        return {"pause.circle.fill", ui::Color::alert(), "En espera"};
    case PresenceState::dnd:
        return {"minus.circle.fill", ui::Hue::purple(), "No molestar"};
    case PresenceState::offline:
        break;
    }
    return {"moon.zzz.fill", ui::Color::textTertiary(), "Desconectado"};
}

QString plural(qint64 count, const char *one, const char *many)
{
    // Exactly 1 takes the singular; zero takes the plural, as in "0 libres".
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

// Everything one rebuild works from, computed once.
struct Query {
    QString raw;
    QString form;
    PaletteQuery scored;
    QSet<QString> queueNumbers;
    std::optional<QString> typedNumber; // a qualifying typed number
};

// Reads the typed number from the raw text, not from the search form. "+34 600-123" yields
// "+34600123" with 8 numerals and qualifies; a single letter anywhere rules the whole text out.
Query makeQuery(const QString &raw, const PaletteSearchData &data)
{
    Query q;
    q.raw = raw;
    q.form = paletteQueryForm(raw);
    q.scored = PaletteQuery::of(q.form);
    for (const QueueStatus &queue : data.queues)
        q.queueNumbers.insert(queue.number);
    QString number;
    int numerals = 0;
    bool clean = true;
    const PaletteText typed(raw);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QStringView c = typed.at(i);
        if (typed.isNumeral(i)) {
            number.append(c);
            ++numerals;
        } else if (c == u"+") {
            // Kept in the number but not counted as a numeral, so "+12" stays below the minimum of
            // three.
            number.append(c);
        } else if (c.size() != 1 || !QStringView(u" -()").contains(c.front())) {
            clean = false;
        }
    }
    if (clean && numerals >= 3)
        q.typedNumber = number;
    return q;
}

std::optional<QString> noteFor(const PaletteSearchData &data, const QString &number)
{
    const auto found = data.notes.constFind(number);
    if (found == data.notes.constEnd())
        return std::nullopt;
    return *found;
}

// A candidate text that is folded when it is scored.
std::optional<int> scoreOf(const QString &text, const Query &q)
{
    // Folds on each call. It serves departments, queues, parked calls and commands, for which the
    // index keeps no folded texts.
    return fuzzyScore(PaletteText(paletteFold(text)), q.scored.form);
}

// Scores every candidate; `extTexts(i)` and `contactTexts(i)` give the folded texts.
template<typename ExtTexts, typename ContactTexts>
std::vector<Candidate> gather(const Query &q, const PaletteSearchData &data, ExtTexts extTexts,
                              ContactTexts contactTexts)
{
    std::vector<Candidate> out;
    // With an empty query the list holds suggestions with fixed scores instead of matches.
    // Transfer mode leaves out departments, parked calls and commands in either case.
    const bool empty = q.form.isEmpty();
    const bool general = !data.transferMode;

    for (qsizetype i = 0; i < data.extensions.size(); ++i) {
        const OperatorExtensionDTO &ext = data.extensions[i];
        // A call is not offered a transfer to the line it is already on.
        if (data.sourceNumber && *data.sourceNumber == ext.number)
            continue;
        // A queue present in data.queues gets its own hit further down; skipping its extension
        // here keeps it from appearing twice. A queue extension without such an entry stays.
        if (ext.type == ExtensionType::queue && q.queueNumbers.contains(ext.number))
            continue;
        int score = 0;
        if (!empty) {
            const std::optional<int> s = extensionMatchScore(ext, extTexts(i), q.scored, noteFor(data, ext.number));
            if (!s)
                continue;
            // A match of 100 becomes 108 for a favourite user, 85 for a ring group and 93 for a
            // favourite ring group.
            score = *s - (ext.type != ExtensionType::user ? 15 : 0) + (data.favorites.contains(ext.number) ? 8 : 0);
        } else {
            if (ext.type != ExtensionType::user)
                continue;
            // The first condition that holds decides, so a ringing favourite gets 300, not 250. In
            // the general palette other users are left out; in transfer mode they all stay as
            // possible targets, the available ones (100) ahead of the rest (10).
            if (data.favorites.contains(ext.number))
                score = 300;
            else if (general && ext.isRinging())
                score = 250;
            else if (general)
                continue;
            else
                score = ext.presence == PresenceState::available && !ext.dnd ? 100 : 10;
        }
        out.push_back({Source::ext, i, score});
    }

    if (!empty && general) {
        for (qsizetype i = 0; i < data.departments.size(); ++i) {
            if (const std::optional<int> s = scoreOf(data.departments[i].name, q))
                out.push_back({Source::department, i, *s - 5});
        }
    }

    for (qsizetype i = 0; i < data.queues.size(); ++i) {
        const QueueStatus &queue = data.queues[i];
        int score = 0;
        if (!empty) {
            if (const std::optional<int> s = scoreOf(queue.name, q))
                score = *s;
            else if (queue.number.startsWith(q.form))
                score = 120;
            else
                continue;
        } else {
            if (!general)
                continue;
            // Someone must be waiting, whatever the thresholds. With limits of 60 seconds and 5
            // calls, one caller at 70 seconds raises the queue, while four callers at 20 seconds
            // do not. It then scores 200 - 3 = 197, below ringing lines (250) and favourites
            // (300).
            const bool alert = queue.waiting >= 1
                && (queue.longestWaitSeconds >= data.alerts.queueAlertWaitSeconds
                    || queue.waiting >= data.alerts.queueAlertWaitingCalls);
            if (!alert)
                continue;
            score = 200;
        }
        out.push_back({Source::queue, i, score - 3});
    }

    if (!empty && general) {
        for (qsizetype i = 0; i < data.parked.size(); ++i) {
            const ParkedCall &call = data.parked[i];
            // The number is searched only when the caller has no name. Failing that, the start of
            // the parking lot counts, with a fixed 140.
            if (const std::optional<int> s = scoreOf(call.peerName.value_or(call.peerNumber), q))
                out.push_back({Source::parked, i, *s});
            else if (call.lot.startsWith(q.form))
                out.push_back({Source::parked, i, 140});
        }
    }

    if (!empty) {
        // The inbox's search finds the same phones.
        const QString queryDigits = PhoneNumber::searchDigits(q.form);
        for (qsizetype i = 0; i < data.contacts.size(); ++i) {
            // Binds to an entry of the index or, when called from rankPaletteReference(), to a
            // temporary that this const reference keeps alive until the end of the iteration.
            const PaletteSearchIndex::ContactTexts &texts = contactTexts(i);
            // Without a phone the hit would have nothing to dial.
            if (texts.phone.isEmpty())
                continue;
            int score = 0;
            if (const std::optional<int> s = fuzzyScore(texts.folded, q.scored.form))
                score = *s;
            else if (!queryDigits.isEmpty() && texts.phoneDigits.contains(queryDigits))
                score = 90;
            else
                continue;
            out.push_back({Source::contact, i, score - 10});
        }
    }

    if (q.typedNumber) {
        // A number that belongs to no listed extension leads with 400. If it equals an extension's
        // full or short number it drops to 50, so that line's own hit can come first. The loop
        // also sees extensions skipped above, such as the transfer source.
        int score = 400;
        for (const OperatorExtensionDTO &ext : data.extensions) {
            if (ext.number == *q.typedNumber || ext.shortNumber() == *q.typedNumber) {
                score = 50;
                break;
            }
        }
        out.push_back({Source::number, 0, score});
    }

    if (general) {
        for (qsizetype i = 0; i < qsizetype(allPaletteCommands.size()); ++i) {
            const PaletteCommand command = allPaletteCommands[size_t(i)];
            if (!empty) {
                // Title and keywords are scored as one text, so "contestar" can find the command
                // titled "Atender la llamada que más espera".
                const QString text = paletteCommandTitle(command) + QLatin1Char(' ') + paletteCommandKeywords(command);
                if (const std::optional<int> s = scoreOf(text, q))
                    out.push_back({Source::command, i, *s - 20});
            } else if (command == PaletteCommand::answerOldest || command == PaletteCommand::shortcuts) {
                // The lowest score in the empty general list, so these two commands close it after
                // favourites, ringing lines and alerting queues.
                out.push_back({Source::command, i, 5});
            }
        }
    }
    return out;
}

PaletteSearchIndex::ContactTexts contactTextsOf(const Contact &contact)
{
    PaletteSearchIndex::ContactTexts texts;
    texts.phone = palettePhoneOf(contact).value_or(QString());
    // The empty phone is the mark by which gather() drops the contact, so the remaining texts are
    // not worth folding.
    if (texts.phone.isEmpty())
        return texts;
    texts.folded =
        PaletteText(paletteFold(contact.fullName() + QLatin1Char(' ') + contact.company.value_or(QString())));
    texts.phoneDigits = paletteNumerals(texts.phone);
    return texts;
}

// The title repeats the text as typed, while the hit carries the cleaned number. With an own call
// in progress, choosing a number means transferring that call, hence the same wording as in
// transfer mode.
QString numberTitle(const Query &q, const PaletteSearchData &data)
{
    return (data.transferMode || data.ownCall ? QStringLiteral("Transferir a ") : QStringLiteral("Llamar a "))
        + q.raw;
}

// Gives the title before the hit exists, for the sort keys in rankPalette(). It must agree with
// the title buildHit() sets for the same source, or hits of equal score would be ordered by a text
// other than the one shown.
QString titleOf(const Candidate &c, const Query &q, const PaletteSearchData &data)
{
    switch (c.source) {
    case Source::ext:
        return data.extensions[c.index].displayName();
    case Source::department:
        return data.departments[c.index].name;
    case Source::queue:
        return data.queues[c.index].name;
    case Source::parked: {
        const ParkedCall &call = data.parked[c.index];
        return call.peerName.value_or(call.peerNumber);
    }
    case Source::contact:
        return data.contacts[c.index].fullName();
    case Source::number:
        return numberTitle(q, data);
    case Source::command:
        return paletteCommandTitle(allPaletteCommands[size_t(c.index)]);
    }
    return {};
}

PaletteResult buildHit(const Candidate &c, const Query &q, const PaletteSearchData &data)
{
    // Each source prefixes its ids, so extension 800 and queue 800 stay apart as "ext-800" and
    // "queue-800".
    PaletteResult hit;
    hit.score = c.score;
    switch (c.source) {
    case Source::ext: {
        const OperatorExtensionDTO &ext = data.extensions[c.index];
        // Ringing is asked separately from the effective presence and wins for the status text and
        // a user's icon; the tint still follows the presence.
        const bool ringing = ext.isRinging();
        const PresenceLook look = presenceLook(ext.effectivePresence());
        hit.id = QStringLiteral("ext-") + ext.number;
        hit.kind = ext;
        hit.title = ext.displayName();
        hit.subtitle = ext.subtitle();
        // The parts are appended in a fixed order: own subtitle, current call, note. A line with a
        // call from 600 and a note reads "... · con 600 · ✎ ...".
        if (const std::optional<LiveCall> call = ext.primaryCall()) {
            hit.subtitle += kDot + (ringing ? QStringLiteral("suena") : QStringLiteral("con")) + QLatin1Char(' ')
                + call->peerName.value_or(call->peerNumber);
        }
        if (const std::optional<QString> note = noteFor(data, ext.number); note && !note->isEmpty())
            hit.subtitle += QStringLiteral(" · ✎ ") + *note;
        switch (ext.type) {
        case ExtensionType::queue:
            hit.icon = QStringLiteral("person.3.fill");
            hit.tag = QStringLiteral("Cola");
            break;
        case ExtensionType::ivr:
            hit.icon = QStringLiteral("flowchart.fill");
            hit.tag = QStringLiteral("IVR");
            break;
        case ExtensionType::ringGroup:
            hit.icon = QStringLiteral("bell.fill");
            hit.tag = QStringLiteral("Grupo de timbrado");
            break;
        case ExtensionType::conference:
            hit.icon = QStringLiteral("video.fill");
            hit.tag = QStringLiteral("Conferencia");
            break;
        case ExtensionType::user:
            hit.icon = ringing ? QStringLiteral("bell.fill") : QString::fromLatin1(look.icon);
            hit.tag = data.favorites.contains(ext.number) ? QStringLiteral("Favorito") : QStringLiteral("Extensión");
            break;
        }
        hit.tint = look.tint;
        hit.statusText = ringing ? QStringLiteral("Sonando") : QString::fromUtf8(look.status);
        break;
    }
    case Source::department: {
        const DepartmentInfo &d = data.departments[c.index];
        hit.id = QStringLiteral("dept-") + d.name;
        hit.kind = d;
        hit.title = d.name;
        hit.subtitle = plural(d.total, "extensión", "extensiones") + kDot + plural(d.free, "libre", "libres") + kDot
            + QString::number(d.busy) + QStringLiteral(" hablando");
        hit.icon = QStringLiteral("building.2.fill");
        hit.tint = ui::Color::brand();
        hit.tag = QStringLiteral("Departamento");
        break;
    }
    case Source::queue: {
        const QueueStatus &queue = data.queues[c.index];
        hit.id = QStringLiteral("queue-") + queue.number;
        hit.kind = queue;
        hit.title = queue.name;
        hit.subtitle = QStringLiteral("Cola ") + queue.shortNumber() + kDot;
        // Without statistics the waiting count is left out instead of being shown as zero.
        if (queue.hasStats())
            hit.subtitle += QString::number(queue.waiting) + QStringLiteral(" en espera") + kDot;
        hit.subtitle += plural(queue.agentsAvailable, "agente libre", "agentes libres");
        hit.icon = QStringLiteral("person.3.fill");
        hit.tint = ui::Color::coral();
        hit.tag = QStringLiteral("Cola");
        break;
    }
    case Source::parked: {
        const ParkedCall &call = data.parked[c.index];
        hit.id = QStringLiteral("park-") + call.id;
        hit.kind = call;
        hit.title = call.peerName.value_or(call.peerNumber);
        hit.subtitle = QStringLiteral("Aparcada en ") + call.lot + QStringLiteral(" por ")
            + call.parkedByName.value_or(call.parkedBy.value_or(QStringLiteral("—")));
        hit.icon = QStringLiteral("parkingsign.circle.fill");
        hit.tint = ui::Color::sky();
        hit.tag = QStringLiteral("Aparcada");
        break;
    }
    case Source::contact: {
        const Contact &contact = data.contacts[c.index];
        // gather() has already dropped contacts without a phone, so the fallback only satisfies
        // the type.
        const QString phone = palettePhoneOf(contact).value_or(QString());
        hit.id = QStringLiteral("contact-") + QString::number(contact.id);
        hit.kind = PaletteContactHit{contact.fullName(), phone, contact.company};
        hit.title = contact.fullName();
        hit.subtitle = contact.company ? *contact.company + kDot + phone : phone;
        hit.icon = QStringLiteral("person.crop.circle");
        hit.tint = ui::Color::accent();
        hit.tag = QStringLiteral("Contacto");
        break;
    }
    case Source::number:
        // Dereferencing is valid because gather() adds a number candidate only when typedNumber is
        // set.
        hit.id = QStringLiteral("num-") + *q.typedNumber;
        hit.kind = PaletteNumberHit{*q.typedNumber};
        hit.title = numberTitle(q, data);
        hit.subtitle = QStringLiteral("Número de teléfono o extensión");
        hit.icon = QStringLiteral("number");
        hit.tint = ui::Color::success();
        hit.tag = QStringLiteral("Número");
        break;
    case Source::command: {
        const PaletteCommand command = allPaletteCommands[size_t(c.index)];
        hit.id = QStringLiteral("cmd-") + rawValue(command);
        hit.kind = command;
        hit.title = paletteCommandTitle(command);
        hit.subtitle = QStringLiteral("Acción de la consola");
        hit.icon = paletteCommandIcon(command);
        hit.tint = ui::Color::textSecondary();
        hit.tag = QStringLiteral("Acción");
        break;
    }
    }
    return hit;
}

} // namespace

// The contact search and the hit both take their phone from here, so the digits that match are
// those of the number displayed.
std::optional<QString> palettePhoneOf(const Contact &contact)
{
    if (contact.phoneMobile)
        return contact.phoneMobile;
    if (contact.phoneWork)
        return contact.phoneWork;
    return contact.phoneHome;
}

void PaletteSearchIndex::update(const PaletteSearchData &data)
{
    QCollator &c = collator();
    // Same buffer and same size mean the same list, which spares comparing the elements. This
    // holds because the index keeps its own copy in m_extensions: the shared buffer stays alive,
    // so its address cannot turn up again under a different list.
    if (!m_hasExtensions || m_extensions.constData() != data.extensions.constData()
        || m_extensions.size() != data.extensions.size()) {
        // A poll changes a few lines at a time: texts of lines whose name,
        // section and caller are unchanged are kept, not folded again.
        QHash<QString, qsizetype> previous;
        for (qsizetype i = 0; i < m_extensions.size(); ++i)
            previous.insert(m_extensions.at(i).number, i);
        std::vector<FoldedExtensionTexts> texts;
        std::vector<QCollatorSortKey> keys;
        texts.reserve(size_t(data.extensions.size()));
        keys.reserve(size_t(data.extensions.size()));
        for (const OperatorExtensionDTO &ext : data.extensions) {
            const auto found = previous.constFind(ext.number);
            if (found != previous.constEnd()) {
                const OperatorExtensionDTO &old = m_extensions.at(*found);
                // Presence is left out on purpose of this test, so a mere change of state keeps
                // the texts. Any further field that foldExtensionTexts() or displayName() comes to
                // depend on has to be compared here too, or stale texts would be searched.
                if (old.name == ext.name && old.department == ext.department && old.type == ext.type
                    && old.serverShortNumber == ext.serverShortNumber && old.primaryCall() == ext.primaryCall()) {
                    // Copied, not moved: two new lines with the same number would both read this
                    // old entry.
                    texts.push_back(m_extTexts[size_t(*found)]);
                    keys.push_back(m_extKeys[size_t(*found)]);
                    continue;
                }
            }
            texts.push_back(foldExtensionTexts(ext));
            keys.push_back(c.sortKey(ext.displayName()));
        }
        // Replaced only after the loop, which still reads the old list and its texts. List, texts
        // and keys share positions, so they change together.
        m_extensions = data.extensions;
        m_hasExtensions = true;
        m_extTexts = std::move(texts);
        m_extKeys = std::move(keys);
    }
    if (!m_hasContacts || m_contacts.constData() != data.contacts.constData()
        || m_contacts.size() != data.contacts.size()) {
        m_contacts = data.contacts;
        m_hasContacts = true;
        // Contacts are folded afresh as a whole; both vectors are emptied first so that their
        // positions match m_contacts again.
        m_contactTexts.clear();
        m_contactKeys.clear();
        m_contactTexts.reserve(size_t(m_contacts.size()));
        m_contactKeys.reserve(size_t(m_contacts.size()));
        for (const Contact &contact : std::as_const(m_contacts)) {
            m_contactTexts.push_back(contactTextsOf(contact));
            m_contactKeys.push_back(c.sortKey(contact.fullName()));
        }
    }
}

QList<PaletteResult> rankPalette(const QString &rawQuery, const PaletteSearchData &data, PaletteSearchIndex &index)
{
    // Must run before gather(), whose callbacks read the index by positions in `data`.
    index.update(data);
    const Query q = makeQuery(rawQuery, data);
    std::vector<Candidate> found = gather(
        q, data, [&](qsizetype i) -> const FoldedExtensionTexts & { return index.extensionTexts()[size_t(i)]; },
        [&](qsizetype i) -> const PaletteSearchIndex::ContactTexts & { return index.contactTexts()[size_t(i)]; });

    // Sort keys only for what can reach the kept hits: the best scores.
    const size_t keep = std::min(found.size(), size_t(paletteResultLimit));
    if (keep < found.size()) {
        std::nth_element(found.begin(), found.begin() + qsizetype(keep) - 1, found.end(),
                         [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
        // The score of the last place on the list. All candidates that tie with it stay, because
        // the title decides between them: with a limit of 3 and scores 90, 80, 70, 70, 10 the
        // cutoff is 70 and four remain. At least `keep` are left for the partial sort below.
        const int cutoff = found[keep - 1].score;
        std::erase_if(found, [cutoff](const Candidate &c) { return c.score < cutoff; });
        // Gathering order breaks ties, so restore it.
        std::sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
            return a.source != b.source ? a.source < b.source : a.index < b.index;
        });
    }
    QCollator &c = collator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(found.size());
    for (const Candidate &candidate : found) {
        if (candidate.source == Source::ext)
            keys.push_back(index.extensionKeys()[size_t(candidate.index)]);
        else if (candidate.source == Source::contact)
            keys.push_back(index.contactKeys()[size_t(candidate.index)]);
        else
            keys.push_back(c.sortKey(titleOf(candidate, q, data)));
    }
    // Sorts positions instead of candidates, so `found` and `keys` stay aligned and neither has to
    // be moved.
    std::vector<size_t> order(found.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto before = [&](size_t a, size_t b) {
        if (found[a].score != found[b].score)
            return found[a].score > found[b].score;
        const int cmp = keys[a].compare(keys[b]);
        // Falling back to the position leaves no ties. std::partial_sort is not stable, and this
        // yields the order that the stable sort in sortPaletteResults() gives.
        return cmp != 0 ? cmp < 0 : a < b;
    };
    std::partial_sort(order.begin(), order.begin() + qsizetype(keep), order.end(), before);
    QList<PaletteResult> out;
    out.reserve(qsizetype(keep));
    // Hits are built only now, for the entries that are kept.
    for (size_t i = 0; i < keep; ++i)
        out.append(buildHit(found[order[i]], q, data));
    return out;
}

QList<PaletteResult> rankPaletteReference(const QString &rawQuery, const PaletteSearchData &data)
{
    const Query q = makeQuery(rawQuery, data);
    // Folds the texts anew for each candidate, so the result depends on no state from earlier
    // calls.
    const std::vector<Candidate> found = gather(
        q, data,
        [&](qsizetype i) {
            return foldExtensionTexts(data.extensions[i]);
        },
        [&](qsizetype i) { return contactTextsOf(data.contacts[i]); });
    QList<PaletteResult> all;
    for (const Candidate &candidate : found)
        all.append(buildHit(candidate, q, data));
    // Expects the hits in gathering order, which settles equal scores and titles. The cut comes
    // afterwards, or good hits gathered late would be lost.
    sortPaletteResults(all);
    if (all.size() > paletteResultLimit)
        all.resize(paletteResultLimit);
    return all;
}

void sortPaletteResults(QList<PaletteResult> &results)
{
    QCollator &c = collator();
    // Has to be stable: hits with the same score and an equal title keep the order in which they
    // came.
    std::stable_sort(results.begin(), results.end(), [&c](const PaletteResult &a, const PaletteResult &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return c.compare(a.title, b.title) < 0;
    });
}
