/*
 * Scores how well a text or an extension answers the palette's query. Texts and query are first
 * brought to search form by paletteFold() and paletteQueryForm(); fuzzyScore() then tries a whole
 * substring, the words' initials and a scattered subsequence, in that order, and stops at the
 * first that fits. extensionMatchScore() runs this over an extension's several texts, adds the
 * number rules and keeps the best result instead of a sum. The functions keep no state of their
 * own, so folded texts and the prepared query can be reused between calls.
 */
#include "operator/PaletteMatching.h"

#include "operator/OperatorExtensionDTO.h"

#include <algorithm>

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The two ways of reading characters the scores walk: unit by unit when
// every character of both texts is one UTF-16 unit (nearly every text), and
// cluster by cluster otherwise.
struct Units {
    // Views only: the strings must outlive the scoring call, as the two in fuzzyScore() do.
    QStringView text;
    QStringView query;
    qsizetype textSize() const { return text.size(); }
    qsizetype querySize() const { return query.size(); }
    bool same(qsizetype i, qsizetype j) const { return text[i] == query[j]; }
    bool isSpace(qsizetype i) const { return text[i] == u' '; }
};

// Folded texts are in composed form, so canonically equivalent characters
// are the same units.
struct Clusters {
    // References for the same reason; both texts must stay alive while the scores walk them.
    const PaletteText &text;
    const PaletteText &query;
    qsizetype textSize() const { return text.size(); }
    qsizetype querySize() const { return query.size(); }
    bool same(qsizetype i, qsizetype j) const { return text.at(i) == query.at(j); }
    bool isSpace(qsizetype i) const { return text.isSpace(i); }
};

// Compares the first character of each word with the query's characters in turn, and needs the
// query to run out before the words do. For "juan perez gomez", "jp" fits, while "jg" fails at the
// second word because no word may be skipped. The query must not be empty.
template<typename Chars>
bool initialsBeginWith(const Chars &c)
{
    qsizetype next = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < c.textSize(); ++i) {
        if (c.isSpace(i)) {
            inWord = false;
            continue;
        }
        if (inWord)
            continue;
        inWord = true;
        if (!c.same(i, next))
            return false;
        if (++next == c.querySize())
            return true;
    }
    return false;
}

// Walks the text once, taking the first place where each query character fits, without going back
// for a better one. For "juan perez" and "jupe": j starts a word (12), u follows directly (10), p
// starts a word (12), e follows directly (10), in all 44.
template<typename Chars>
std::optional<int> subsequenceScore(const Chars &c)
{
    qsizetype next = 0; // the text's next character
    bool previousIsSpace = true;
    bool afterMatch = false;
    int points = 0;
    int good = 0;
    for (qsizetype wanted = 0; wanted < c.querySize(); ++wanted) {
        if (next >= c.textSize())
            return std::nullopt;
        qsizetype current = next++;
        if (afterMatch && c.same(current, wanted)) {
            ++good;
            // The 8 extra points come when the character just matched was a space, that is, when
            // the query itself spans two words.
            points += 10 + (previousIsSpace ? 8 : 0);
        } else {
            while (!c.same(current, wanted)) {
                if (next >= c.textSize())
                    return std::nullopt;
                current = next++;
            }
            // The character passed last, or the last match when none was.
            if (current > 0)
                previousIsSpace = c.isSpace(current - 1);
            // A character reached by skipping is a good match only at a word start; elsewhere it
            // earns 4 points and lowers the share tested at the end.
            if (previousIsSpace) {
                ++good;
                points += 12;
            } else {
                points += 4;
            }
        }
        previousIsSpace = c.isSpace(current);
        afterMatch = true;
    }
    // At least 60 % of the characters must start a word or follow the previous match, or long
    // texts would match nearly anything. "rcp" in "recepcion" has one good character of three and
    // is refused.
    if (c.querySize() < 2 || double(good) / double(c.querySize()) < 0.6)
        return std::nullopt;
    // The cap keeps long subsequences below initials (150) and substrings (140 and up).
    return std::min(points, 120);
}

// A single character gets no score from either way, so it can only match as a substring.
template<typename Chars>
std::optional<int> initialsOrSubsequence(const Chars &c)
{
    if (c.querySize() >= 2 && initialsBeginWith(c))
        return 150;
    return subsequenceScore(c);
}

// Keeps the higher score; an absent one changes nothing.
void offer(std::optional<int> &best, std::optional<int> score)
{
    if (score && (!best || *score > *best))
        best = score;
}

} // namespace

QString paletteFold(QStringView text)
{
    // ASCII has no accents to strip, so the two normalizations can be skipped.
    if (isAscii(text))
        return text.toString().toLower();
    // Decomposing splits an accented letter into base and mark, so that dropping the marks leaves
    // the plain letter; composing again afterwards gives equal characters equal units.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C).toCaseFolded().toLower();
}

// Only the ends are trimmed; blanks between words stay and count in the match. A query of nothing
// but blanks becomes empty.
QString paletteQueryForm(QStringView raw)
{
    qsizetype begin = 0;
    qsizetype end = raw.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(raw[begin]))
        ++begin;
    while (end > begin && blank(raw[end - 1]))
        --end;
    return paletteFold(raw.mid(begin, end - begin));
}

std::optional<int> fuzzyScore(const PaletteText &text, const PaletteText &query)
{
    if (query.isEmpty())
        return 0;
    const QString &t = text.text();
    const QString &q = query.text();
    // The first occurrence that is whole characters: a match inside an emoji
    // sequence or cut off before a combining mark is no occurrence.
    for (qsizetype found = t.indexOf(q); found >= 0; found = t.indexOf(q, found + 1)) {
        // Both ends of the match must fall on character boundaries, hence the second lookup at the
        // end of the match.
        const qsizetype offset = text.characterAt(found);
        if (offset < 0 || text.characterAt(found + q.size()) < 0)
            continue;
        if (offset == 0)
            return 290;
        // Each character further in costs one point down to a floor of 140. "lopez" in "maria
        // lopez" is at offset 6: 194, plus 30 for the space before it, 224. The first whole
        // occurrence decides, even if a later one starts a word.
        const int base = offset <= 60 ? 200 - int(offset) : 140;
        return base + (text.isSpace(offset - 1) ? 30 : 0);
    }
    if (text.oneUnitPerCharacter() && query.oneUnitPerCharacter())
        return initialsOrSubsequence(Units{t, q});
    return initialsOrSubsequence(Clusters{text, query});
}

// Cuts both strings into characters but does not fold them; the caller passes search form.
std::optional<int> fuzzyScore(QStringView text, QStringView query)
{
    return fuzzyScore(PaletteText(text.toString()), PaletteText(query.toString()));
}

QString paletteNumerals(QStringView text)
{
    return PaletteText(text.toString()).numerals();
}

FoldedExtensionTexts foldExtensionTexts(const OperatorExtensionDTO &extension)
{
    FoldedExtensionTexts out;
    out.shortNumber = extension.shortNumber();
    out.name = PaletteText(paletteFold(extension.name));
    out.sectionTitle = PaletteText(paletteFold(extension.sectionTitle()));
    if (const std::optional<LiveCall> call = extension.primaryCall(); call && call->peerName) {
        out.peerName = PaletteText(paletteFold(*call->peerName));
        out.hasPeerName = true;
    }
    return out;
}

std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, QStringView query,
                                       const std::optional<QString> &note)
{
    return extensionMatchScore(extension, foldExtensionTexts(extension), PaletteQuery::of(query), note);
}

// One character that is not a numeral leaves digits empty, which switches the number rules off; an
// empty query does the same.
PaletteQuery PaletteQuery::of(QStringView form)
{
    PaletteQuery out;
    out.form = PaletteText(form.toString());
    for (qsizetype i = 0; i < out.form.size(); ++i) {
        if (!out.form.isNumeral(i))
            return out;
    }
    out.digits = out.form.text();
    out.digitCount = out.form.size();
    return out;
}

std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, const FoldedExtensionTexts &folded,
                                       const PaletteQuery &query, const std::optional<QString> &note)
{
    std::optional<int> best;
    if (const QString &digits = query.digits; !digits.isEmpty()) {
        // Only the closest number rule counts. With short number 101 and full number 5500101,
        // "101" gives 500, "10" gives 320 and "550" gives 180.
        if (folded.shortNumber == digits || extension.number == digits)
            offer(best, 500);
        else if (folded.shortNumber.startsWith(digits))
            offer(best, 320);
        else if (extension.number.contains(digits))
            offer(best, 180);
        // Peer numbers are tried from three digits on, since one or two would be found in many of
        // them.
        if (query.digitCount >= 3 && !extension.calls.isEmpty()) {
            if (const std::optional<LiveCall> call = extension.primaryCall();
                call && paletteNumerals(call->peerNumber).contains(digits))
                offer(best, 160);
        }
    }
    // The 20 extra points put names ahead of equal matches elsewhere, yet a name start (310) stays
    // below a short-number prefix (320).
    if (const std::optional<int> s = fuzzyScore(folded.name, query.form))
        offer(best, *s + 20);
    // Halved, so that the secondary texts reach 145 at most and rank behind a name that contains
    // the query.
    if (const std::optional<int> s = fuzzyScore(folded.sectionTitle, query.form))
        offer(best, *s / 2);
    if (note) {
        if (const std::optional<int> s = fuzzyScore(PaletteText(paletteFold(*note)), query.form))
            offer(best, *s / 2);
    }
    if (folded.hasPeerName) {
        if (const std::optional<int> s = fuzzyScore(folded.peerName, query.form))
            offer(best, *s / 2);
    }
    return best;
}
