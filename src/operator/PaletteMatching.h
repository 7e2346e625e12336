#pragma once

#include "operator/PaletteText.h"

#include <QString>
#include <QStringView>

#include <optional>

struct OperatorExtensionDTO;

// The palette's scoring: pure functions over texts in search form, usable
// from any thread.
//
// Characters are the ones a reader sees (PaletteText): an offset, a length
// or a comparison counts an emoji sequence or a letter with a combining mark
// as one character.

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
std::optional<int> fuzzyScore(const PaletteText &text, const PaletteText &query);
std::optional<int> fuzzyScore(QStringView text, QStringView query);

// One extension against the query (search form): its numbers (all-number
// queries), its name, and half scores for its section, the note and the
// primary call's peer. Folds the extension's texts itself.
std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, QStringView query,
                                       const std::optional<QString> &note);

// The texts of an extension folded and cut into characters, kept by the
// search between keystrokes.
struct FoldedExtensionTexts {
    QString shortNumber;   // OperatorExtensionDTO::shortNumber(), not folded
    PaletteText name;
    PaletteText sectionTitle;
    PaletteText peerName;  // empty when there is no primary call or no peer name
    bool hasPeerName = false;
};
FoldedExtensionTexts foldExtensionTexts(const OperatorExtensionDTO &extension);

// The query (search form) as every candidate reads it, made once per
// keystroke rather than per extension.
struct PaletteQuery {
    PaletteText form;
    QString digits;        // its numerals; empty when it holds anything else
    qsizetype digitCount = 0;
    static PaletteQuery of(QStringView form);
};
std::optional<int> extensionMatchScore(const OperatorExtensionDTO &extension, const FoldedExtensionTexts &folded,
                                       const PaletteQuery &query, const std::optional<QString> &note);

// The numerals of a text, in order (PaletteText::numerals()).
QString paletteNumerals(QStringView text);
