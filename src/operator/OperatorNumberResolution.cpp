#include "operator/OperatorService.h"

#include "operator/OperatorDisplay.h"
#include "session/KeychainManager.h"

#include <QStringList>

// Which extension a text stands for. Pure and static: any list, any thread.

namespace {

// The digits of the part after the last "*" (the tenant prefix or feature
// code dropped), else of the whole text; an international number written
// with "00" reads as written with "+".
QString lineKey(const QString &number)
{
    const QString text = trimBlanks(number);
    if (text.contains(QLatin1Char('*'))) {
        const QStringList pieces = text.split(QLatin1Char('*'), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? QString() : digitsOf(pieces.last());
    }
    const QString digits = digitsOf(text);
    if (!text.startsWith(QLatin1Char('+')) && digits.startsWith(QLatin1String("00")) && digits.size() >= 10)
        return digits.mid(2);
    return digits;
}

// A full international number ("+34 912 345 678", "0034912345678") and its
// national form ("912345678"): the national digits end the international
// ones after a country code of one to three digits. Short numbers (internal
// extensions) never match this way.
bool internationalAndNational(const QString &international, const QString &national)
{
    const QString intl = trimBlanks(international);
    QString intlDigits = digitsOf(intl);
    const bool plus = intl.startsWith(QLatin1Char('+'));
    if (!plus && !intlDigits.startsWith(QLatin1String("00")))
        return false;
    if (!plus)
        intlDigits = intlDigits.mid(2);
    const QString nat = trimBlanks(national);
    if (nat.startsWith(QLatin1Char('+')) || nat.contains(QLatin1Char('*')))
        return false;
    const QString natDigits = digitsOf(nat);
    if (natDigits.startsWith(QLatin1String("00")) || natDigits.size() < 9)
        return false;
    const qsizetype countryCode = intlDigits.size() - natDigits.size();
    return countryCode >= 1 && countryCode <= 3 && intlDigits.endsWith(natDigits);
}

} // namespace

QString OperatorService::ownExtensionNumber(KeychainManager &keychain)
{
    // A SIP user such as "3*201" is tenant 3's extension 201: with exact
    // matching the panel's "201" must still be found as the own line.
    const QString digits = lineKey(keychain.get(KeychainManager::Key::sipUsername).value_or(QString()));
    if (!digits.isEmpty())
        return digits;
    return keychain.get(KeychainManager::Key::sipExtensionShort).value_or(QString());
}

bool OperatorService::sameNumber(const QString &a, const QString &b)
{
    const QString ka = lineKey(a);
    const QString kb = lineKey(b);
    if (ka.isEmpty() || kb.isEmpty())
        return false;
    if (ka == kb)
        return true;
    return internationalAndNational(a, b) || internationalAndNational(b, a);
}

std::optional<OperatorExtensionDTO> OperatorService::findExtension(const QString &number,
                                                                   const QList<OperatorExtensionDTO> &list)
{
    if (number.isEmpty() || list.isEmpty())
        return std::nullopt;
    for (const OperatorExtensionDTO &e : list) {
        if (e.number == number)
            return e;
    }
    const QString key = lineKey(number);
    if (key.isEmpty())
        return std::nullopt;
    for (const OperatorExtensionDTO &e : list) {
        if (lineKey(e.number) == key)
            return e;
    }
    for (const OperatorExtensionDTO &e : list) {
        if (internationalAndNational(number, e.number) || internationalAndNational(e.number, number))
            return e;
    }
    return std::nullopt;
}

QString OperatorService::stripLeadingZeros(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    return i == text.size() ? text : text.mid(i);
}

OperatorService::NumberIndex OperatorService::buildNumberIndex(const QList<OperatorExtensionDTO> &list)
{
    NumberIndex index;
    index.byNumber.reserve(list.size());
    index.byShort.reserve(list.size());
    QSet<QString> ambiguous;
    for (const OperatorExtensionDTO &ext : list) {
        index.byNumber.insert(digitsOf(ext.number), ext);
        const QString key = stripLeadingZeros(digitsOf(ext.shortNumber()));
        if (key.isEmpty())
            continue;
        if (index.byShort.contains(key))
            ambiguous.insert(key);
        else
            index.byShort.insert(key, ext);
    }
    for (const QString &key : ambiguous)
        index.byShort.remove(key);
    return index;
}

std::optional<OperatorExtensionDTO> OperatorService::resolveExtension(const QString &text, const NumberIndex &index)
{
    const QString trimmed = trimBlanks(text);
    const QStringList pieces = trimmed.split(QLatin1Char('*'), Qt::SkipEmptyParts);
    const QString candidate = pieces.isEmpty() ? trimmed : pieces.last();
    if (candidate.isEmpty())
        return std::nullopt;
    for (const QChar c : candidate) {
        if (!c.isNumber())
            return std::nullopt;
    }
    if (!trimmed.contains(QLatin1Char('*'))) {
        const auto full = index.byNumber.constFind(candidate);
        if (full != index.byNumber.constEnd())
            return *full;
    }
    if (candidate.size() > 5)
        return std::nullopt;
    const auto found = index.byShort.constFind(stripLeadingZeros(candidate));
    if (found == index.byShort.constEnd())
        return std::nullopt;
    return *found;
}
