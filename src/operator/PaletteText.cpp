/*
 * Cuts a text once into grapheme clusters and answers later questions by character from the stored
 * offsets. The constructor leaves the offset table empty when each character is one UTF-16 unit,
 * and the other methods then take offset and index as the same number.
 */
#include "operator/PaletteText.h"

#include "model/PhoneNumber.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Nothing below U+0300 joins its neighbour into one character (the combining
// marks, joiners, variation selectors and the scripts that cluster all come
// later), except a line feed after a carriage return.
bool unitPerCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x300 || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            return false;
    }
    return true;
}

char32_t firstCodePoint(QStringView character)
{
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

} // namespace

PaletteText::PaletteText(QString text) : m_text(std::move(text))
{
    if (unitPerCharacter(m_text))
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    // The table holds each character's start plus the end of the text, so n characters give n + 1
    // entries: "e", U+0301, "a" gives 0, 2, 3.
    m_starts.push_back(0);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        m_starts.push_back(at);
    if (m_starts.back() != m_text.size())
        m_starts.push_back(m_text.size());
}

qsizetype PaletteText::characterAt(qsizetype unit) const
{
    if (m_starts.empty())
        return unit;
    // The starts ascend, so a binary search will do. With 0, 2, 3, unit 2 gives character 1, and
    // unit 1 gives -1.
    const auto found = std::lower_bound(m_starts.cbegin(), m_starts.cend(), unit);
    if (found == m_starts.cend() || *found != unit)
        return -1;
    return found - m_starts.cbegin();
}

bool PaletteText::isNumeral(qsizetype i) const
{
    return PhoneNumber::isDigit(firstCodePoint(at(i)), PhoneNumber::Digits::numeric);
}

QString PaletteText::numerals() const
{
    QString out;
    for (qsizetype i = 0; i < size(); ++i) {
        if (isNumeral(i))
            out.append(at(i));
    }
    return out;
}
