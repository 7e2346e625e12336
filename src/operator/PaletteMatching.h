#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct OperatorExtensionDTO;

// The palette's scoring: pure functions over texts in search form, usable
// from any thread.
//
// Characters are counted as code points of the folded text. Folding drops
// the combining accents, so every letter of Spanish (and most Latin) text is
// one code point; clusters that stay longer after folding (emoji sequences,
// spacing marks of other scripts) count per code point.

// Case- and accent-free lower case: "Áñu" -> "anu". Punctuation, digits and
// spaces stay as they are.
QString paletteFold(QStringView text);
// The typed query as the search compares it: without blanks (spaces, tabs)
// at either end, then folded.
QString paletteQueryForm(QStringView raw);

// One text against the query, both in search form: 290 at the start, 140-229
// further on (a space before it adds 30), 150 when the query begins the
// words' initials, up to 120 as a scattered subsequence; absent without a
// match, 0 for an empty query.
std::optional<int> fuzzyScore(QStringView text, QStringView query);

// One extension against the query (search form): its numbers (all-number
// queries), its name, and half scores for its section, the note and the
// primary call's peer. Folds the extension's texts itself.
std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, QStringView query,
                                       const std::optional<QString> &note);

// The same given already folded texts (the search keeps them between
// keystrokes); `folded*` must be paletteFold() of the matching texts.
struct FoldedExtensionTexts {
    QString shortNumber;   // OperatorExtensionDTO::shortNumber(), not folded
    QString name;
    QString sectionTitle;
    QString peerName;      // empty when there is no primary call or no peer name
    bool hasPeerName = false;
};
FoldedExtensionTexts foldExtensionTexts(const OperatorExtensionDTO &extension);
std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, const FoldedExtensionTexts &folded,
                                       QStringView query, const std::optional<QString> &note);

// The query's numerals, worked out once per keystroke rather than per extension.
struct PaletteQueryDigits {
    QString digits;        // empty: the query is not all numerals
    qsizetype count = 0;   // code points of `digits`
    static PaletteQueryDigits of(QStringView query);
};
std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, const FoldedExtensionTexts &folded,
                                       QStringView query, const PaletteQueryDigits &digits,
                                       const std::optional<QString> &note);

// The digits of a text, in order: PhoneNumber::everyDigit().
QString paletteNumerals(QStringView text);
