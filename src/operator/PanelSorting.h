#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

struct DepartmentInfo;

// Every ordered list of the panel goes through this one stable sort, so that
// elements an order treats as equal keep the order they were produced in.
// Nothing is dropped or merged; lists of zero or one element are not touched.
template <typename T, typename Before>
void stableSort(QList<T> &list, Before before)
{
    if (list.size() < 2)
        return;
    std::stable_sort(list.begin(), list.end(), before);
}

// File-name order of the current locale: case ignored, accents significant,
// digit runs by value ('2' < '9' < '10' < '100', 'ext9' < 'Ext10').
bool compareFavoriteNumbers(const QString &a, const QString &b);
// Case-insensitive order of the current locale, digits one by one
// ('Soporte 10' < 'Soporte 9'); only the names are read.
bool compareDepartmentNames(const DepartmentInfo &a, const DepartmentInfo &b);
// Plain code-point order after canonical normalisation; case significant.
bool plainTextLess(const QString &a, const QString &b);

// The members of `set` that `list` does not hold.
QSet<QString> setDifference(const QSet<QString> &set, const QStringList &list);
// The members of `set` that `other` lacks.
QSet<QString> setDifference(const QSet<QString> &set, const QSet<QString> &other);
// The members of a set as a list, in no particular order.
QStringList membersOf(const QSet<QString> &set);
