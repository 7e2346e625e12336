#pragma once

// The queries that find people by their phone in the inbox's search, and
// the phones each one finds.
#include <QList>
#include <QString>
#include <QStringList>

namespace phonesearch {

struct Person {
    const char *name; // no digits, and nothing the queries spell
    const char *phone;
};

inline const QList<Person> people = {
    {"Marta", "+34 600 123 456"},
    {"Luis", "600-111-222"},
    {"Sofía", "(91) 555-0123"},
    {"Pablo", "0034 699 112 233"},
    {"Teresa", "655 871 032"},
};

struct Case {
    const char *query;
    QStringList found; // phones, in the order of `people`
};

inline const QList<Case> cases = {
    {"600 12", {QStringLiteral("+34 600 123 456")}},
    {"600-12", {QStringLiteral("+34 600 123 456")}},
    {"600", {QStringLiteral("+34 600 123 456"), QStringLiteral("600-111-222")}},
    {"(91) 555", {QStringLiteral("(91) 555-0123")}},
    {"+34 699", {QStringLiteral("0034 699 112 233")}},
    {"1122", {QStringLiteral("600-111-222"), QStringLiteral("0034 699 112 233")}},
    {"871.032", {QStringLiteral("655 871 032")}},
    {"8710 99", {}},
    {"34", {}},        // too few digits to be a number
    {"Luis 600", {}},  // a name with digits is no number
    {"\u0666\u0660\u0660", {}}, // digits of other scripts are no digits
};

} // namespace phonesearch
