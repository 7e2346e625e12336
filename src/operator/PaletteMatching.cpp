#include "operator/PaletteMatching.h"

#include "model/PhoneNumber.h"
#include "operator/OperatorExtensionDTO.h"

#include <algorithm>

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A walk over the code points of a UTF-16 text.
struct CodePoints {
    QStringView text;
    qsizetype at = 0;

    bool atEnd() const { return at >= text.size(); }
    char32_t next()
    {
        const QChar c = text[at++];
        if (c.isHighSurrogate() && at < text.size() && text[at].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[at++]);
        return c.unicode();
    }
};

qsizetype codePointCount(QStringView text)
{
    qsizetype n = 0;
    for (QChar c : text) {
        if (!c.isLowSurrogate())
            ++n;
    }
    return n;
}

constexpr char16_t kSpace = u' ';

bool initialsBeginWith(QStringView text, QStringView query)
{
    CodePoints q{query};
    bool inWord = false;
    CodePoints t{text};
    while (!t.atEnd()) {
        const char32_t c = t.next();
        if (c == kSpace) {
            inWord = false;
            continue;
        }
        if (inWord)
            continue;
        inWord = true;
        if (c != q.next())
            return false;
        if (q.atEnd())
            return true;
    }
    return false;
}

std::optional<int> subsequenceScore(QStringView text, QStringView query, qsizetype queryLength)
{
    CodePoints t{text};
    CodePoints q{query};
    char32_t previous = kSpace;
    bool afterMatch = false;
    int points = 0;
    int good = 0;
    while (!q.atEnd()) {
        const char32_t wanted = q.next();
        if (t.atEnd())
            return std::nullopt;
        char32_t current = t.next();
        if (current == wanted && afterMatch) {
            ++good;
            points += 10 + (previous == kSpace ? 8 : 0);
        } else {
            while (current != wanted) {
                previous = current;
                if (t.atEnd())
                    return std::nullopt;
                current = t.next();
            }
            if (previous == kSpace) {
                ++good;
                points += 12;
            } else {
                points += 4;
            }
        }
        previous = current;
        afterMatch = true;
    }
    if (queryLength < 2 || double(good) / double(queryLength) < 0.6)
        return std::nullopt;
    return std::min(points, 120);
}

void offer(std::optional<int> &best, std::optional<int> score)
{
    if (score && (!best || *score > *best))
        best = score;
}

} // namespace

QString paletteFold(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C).toCaseFolded().toLower();
}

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

std::optional<int> fuzzyScore(QStringView text, QStringView query)
{
    if (query.isEmpty())
        return 0;
    const qsizetype found = text.indexOf(query);
    if (found == 0)
        return 290;
    if (found > 0) {
        const qsizetype offset = codePointCount(text.first(found));
        const int base = offset <= 60 ? 200 - int(offset) : 140;
        return base + (text[found - 1] == QLatin1Char(' ') ? 30 : 0);
    }
    const qsizetype length = codePointCount(query);
    if (length >= 2 && initialsBeginWith(text, query))
        return 150;
    return subsequenceScore(text, query, length);
}

QString paletteNumerals(QStringView text)
{
    return PhoneNumber(text).everyDigit();
}

FoldedExtensionTexts foldExtensionTexts(const OperatorExtensionDTO &extension)
{
    FoldedExtensionTexts out;
    out.shortNumber = extension.shortNumber();
    out.name = paletteFold(extension.name);
    out.sectionTitle = paletteFold(extension.sectionTitle());
    if (const std::optional<LiveCall> call = extension.primaryCall(); call && call->peerName) {
        out.peerName = paletteFold(*call->peerName);
        out.hasPeerName = true;
    }
    return out;
}

std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, QStringView query,
                                       const std::optional<QString> &note)
{
    return extensionMatchScore(extension, foldExtensionTexts(extension), query, note);
}

std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, const FoldedExtensionTexts &folded,
                                       QStringView query, const std::optional<QString> &note)
{
    return extensionMatchScore(extension, folded, query, PaletteQueryDigits::of(query), note);
}

PaletteQueryDigits PaletteQueryDigits::of(QStringView query)
{
    PaletteQueryDigits out;
    QString digits = paletteNumerals(query);
    if (!digits.isEmpty() && digits.size() == query.size()) {
        out.count = codePointCount(digits);
        out.digits = std::move(digits);
    }
    return out;
}

std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, const FoldedExtensionTexts &folded,
                                       QStringView query, const PaletteQueryDigits &numbers,
                                       const std::optional<QString> &note)
{
    std::optional<int> best;
    if (const QString &digits = numbers.digits; !digits.isEmpty()) {
        if (folded.shortNumber == digits || extension.number == digits)
            offer(best, 500);
        else if (folded.shortNumber.startsWith(digits))
            offer(best, 320);
        else if (extension.number.contains(digits))
            offer(best, 180);
        if (numbers.count >= 3 && !extension.calls.isEmpty()) {
            if (const std::optional<LiveCall> call = extension.primaryCall();
                call && paletteNumerals(call->peerNumber).contains(digits))
                offer(best, 160);
        }
    }
    if (const std::optional<int> s = fuzzyScore(folded.name, query))
        offer(best, *s + 20);
    if (const std::optional<int> s = fuzzyScore(folded.sectionTitle, query))
        offer(best, *s / 2);
    if (note) {
        if (const std::optional<int> s = fuzzyScore(paletteFold(*note), query))
            offer(best, *s / 2);
    }
    if (folded.hasPeerName) {
        if (const std::optional<int> s = fuzzyScore(folded.peerName, query))
            offer(best, *s / 2);
    }
    return best;
}
