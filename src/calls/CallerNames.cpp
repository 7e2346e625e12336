/*
 * Finds a name for a phone number from two sources held in memory, the contact names and the
 * extension list. Each setter swaps in one whole source and emits namesChanged, but only when the
 * content differs; the const lookups then read what the setters prepared. Extensions live in one
 * list with two hashes of positions into it, so list and hashes have to be rebuilt together.
 * callerDisplayName joins the sources in order: contact, then the text the peer sent, then
 * extension.
 */
#include "calls/CallerNames.h"

#include "model/PhoneNumber.h"

#include <QSet>

namespace {

// Whether any code point is a letter (accented letters count, digits and
// signs do not).
bool hasLetter(QStringView text)
{
    // Works on code points rather than QChars, so a letter stored as a surrogate pair is
    // classified as one letter.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

} // namespace

CallerNames::CallerNames(QObject *parent) : QObject(parent) {}

void CallerNames::setContactNames(const QHash<QString, QString> &names)
{
    if (names == m_contactNames)
        return;
    m_contactNames = names;
    Q_EMIT namesChanged();
}

void CallerNames::setExtensions(const QList<ExtensionName> &extensions)
{
    // Every poll hands the list over; names and numbers seldom change.
    if (extensions == m_extensions)
        return;
    m_extensions = extensions;
    // The hashes store positions in the list just replaced, so old entries would point at the
    // wrong extension or past the end.
    m_byNumber.clear();
    m_byShort.clear();
    QSet<QString> sharedShorts;
    for (qsizetype i = 0; i < m_extensions.size(); ++i) {
        const ExtensionName &e = m_extensions.at(i);
        const QString digits = PhoneNumber(e.number).digits();
        // When two extensions have the same full number, the first in the list wins.
        if (!digits.isEmpty() && !m_byNumber.contains(digits))
            m_byNumber.insert(digits, i);
        const QString shortKey = PhoneNumber(e.shortNumber).shortKey();
        if (shortKey.isEmpty())
            continue;
        // The first holder stays indexed until the loop ends. If it were removed at the second
        // holder, a third one would find the key free and pass for its only owner.
        if (m_byShort.contains(shortKey))
            sharedShorts.insert(shortKey);
        else
            m_byShort.insert(shortKey, i);
    }
    // A short number two extensions share names neither of them.
    for (const QString &key : sharedShorts)
        m_byShort.remove(key);
    Q_EMIT namesChanged();
}

std::optional<QString> CallerNames::contactName(QStringView number, PhoneNumber::Digits rule) const
{
    if (m_contactNames.isEmpty())
        return std::nullopt;
    const QString key = PhoneNumber::contactKey(number, rule);
    if (key.isEmpty())
        return std::nullopt;
    const auto it = m_contactNames.constFind(key);
    // A contact filed with an empty name counts as no match, so the caller can go on to its next
    // source.
    if (it == m_contactNames.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<ExtensionName> CallerNames::resolveExtension(QStringView typed) const
{
    const PhoneNumber number(typed);
    if (!number.isBareLine())
        return std::nullopt;
    // A number with a service prefix skips the full-number index and can match only by its short
    // key.
    if (!number.hasServicePrefix()) {
        if (const auto it = m_byNumber.constFind(number.digits()); it != m_byNumber.constEnd())
            return m_extensions.at(*it);
    }
    if (PhoneNumber::digitCount(number.line()) <= 5) {
        if (const auto it = m_byShort.constFind(number.shortKey()); it != m_byShort.constEnd())
            return m_extensions.at(*it);
    }
    return std::nullopt;
}

std::optional<QString> CallerNames::extensionName(QStringView number) const
{
    if (m_extensions.isEmpty())
        return std::nullopt;
    const auto found = resolveExtension(number);
    // resolveExtension still returns an extension called "Ext 101"; only its use as a display name
    // is refused here.
    if (!found || !looksLikeName(found->name))
        return std::nullopt;
    return found->name;
}

std::optional<QString> CallerNames::callerDisplayName(QStringView number,
                                                      const std::optional<QString> &fallback) const
{
    if (auto name = contactName(number))
        return name;
    if (fallback) {
        // Spaces and tabs only: a line break is part of what the peer sent.
        qsizetype from = 0;
        qsizetype to = fallback->size();
        auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (from < to && blank(fallback->at(from)))
            ++from;
        while (to > from && blank(fallback->at(to - 1)))
            --to;
        const QStringView trimmed = QStringView(*fallback).mid(from, to - from);
        // Text that repeats the number or has no letter, such as "1001", gives way to the
        // extension's name.
        if (!trimmed.isEmpty() && trimmed != number && hasLetter(trimmed))
            return trimmed.toString();
    }
    return extensionName(number);
}

bool CallerNames::looksLikeName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (PhoneNumber::onlyDigitsAnd(trimmed, u" +*-#()."))
        return false;
    // "Extensión 101", "ext. 12", "EXT*3": placeholders, not names. Accents
    // and case do not matter.
    QString folded;
    // Form D splits "ó" into "o" and a combining mark, which is dropped along with the spaces:
    // "Extensión 101" becomes "extension101".
    for (const QChar c : trimmed.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing || c.isSpace())
            continue;
        folded.append(c.toLower());
    }
    // "ext." needs its own entry: for "ext.12" the plain "ext" leaves ".12", whose dot is not
    // accepted. "Extensa 5" leaves "ensa5" and stays a name.
    for (const QStringView prefix : {QStringView(u"extension"), QStringView(u"ext."), QStringView(u"ext")}) {
        if (!folded.startsWith(prefix))
            continue;
        if (PhoneNumber::onlyDigitsAnd(QStringView(folded).mid(prefix.size()), u"*"))
            return false;
    }
    return true;
}
