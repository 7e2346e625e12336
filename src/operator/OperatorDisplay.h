#pragma once

#include <QString>
#include <QStringView>

// Text rules the operator panel's records and screens share. Pure, usable
// from any thread.

// The last "*"-separated piece of a dial string, at most its last four
// characters ("3*201" -> "201", "12345" -> "2345").
QString shortExtension(const QString &dialString);

// True when the text reads as a person's or a place's name rather than a
// number or a numbered label such as "Ext. 201".
bool looksLikeName(const QString &text);

// How the operator's notices name an extension: "Name (short)", or
// "Ext. short" when it has no name of its own.
QString noticeLabel(const QString &name, const QString &shortNumber);

// Without spaces and tabs at either end; line breaks stay.
QString trimBlanks(const QString &text);
