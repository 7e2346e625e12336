#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// A text the palette scores, cut into the characters a reader sees (grapheme
// clusters): "👨‍👩‍👧" and an "e" with a combining accent are one character
// each, however many code points they hold. Offsets, counts and comparisons
// of the scores are in these characters. Cut once when the text is made, so
// a keystroke over thousands of kept texts only reads the cuts; a text of
// one UTF-16 unit per character (every Spanish name once folded) keeps no
// table at all.
class PaletteText {
public:
    PaletteText() = default;
    explicit PaletteText(QString text);

    const QString &text() const { return m_text; }
    // Every character is one UTF-16 unit: the text can be walked unit by unit.
    bool oneUnitPerCharacter() const { return m_starts.empty(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Characters, not UTF-16 units.
    qsizetype size() const { return m_starts.empty() ? m_text.size() : qsizetype(m_starts.size()) - 1; }
    // Where character `i` begins; size() gives the end of the text.
    qsizetype start(qsizetype i) const { return m_starts.empty() ? i : m_starts[size_t(i)]; }
    QStringView at(qsizetype i) const
    {
        return QStringView(m_text).sliced(start(i), start(i + 1) - start(i));
    }
    bool isSpace(qsizetype i) const
    {
        return m_starts.empty() ? m_text[i] == u' ' : at(i) == u" ";
    }
    // Its first code point has a Unicode numeric value: a digit of any
    // script, or a numeral such as "½".
    bool isNumeral(qsizetype i) const;
    // The character that begins at UTF-16 offset `unit` (size() at the end of
    // the text), or -1 when `unit` falls inside a character.
    qsizetype characterAt(qsizetype unit) const;

    // The numerals, in order: "+1 (0)-1" -> "101", "٣٤٥" stays "٣٤٥".
    QString numerals() const;

private:
    QString m_text;
    std::vector<qsizetype> m_starts; // empty: one unit per character
};
