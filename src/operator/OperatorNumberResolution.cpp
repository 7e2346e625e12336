/*
 * Decides which extension a text names, in two ways. findExtension() walks a list with ever looser
 * comparisons, while buildNumberIndex() prepares hashes once so that resolveExtension() can answer
 * many questions without a walk. The index holds positions into its own list, so a result is read
 * from that list and not from a newer one.
 */
#include "operator/OperatorService.h"

#include "model/PhoneNumber.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"

#include <algorithm>

// Which extension a text stands for. Pure and static: any list, any thread.

QString OperatorService::ownExtensionNumber(KeychainManager &keychain)
{
    return OwnExtension::ownExtensionNumber(keychain);
}

bool OperatorService::sameNumber(const QString &a, const QString &b)
{
    return PhoneNumber::matches(a, b);
}

// Three passes from strict to loose: the same text, the same line, then PhoneNumber's matching.
// Each covers the whole list before the next starts, so a loose hit near the front can't win over
// a stricter one further down.
std::optional<OperatorExtensionDTO> OperatorService::findExtension(const QString &number,
                                                                   const QList<OperatorExtensionDTO> &list)
{
    if (number.isEmpty() || list.isEmpty())
        return std::nullopt;
    for (const OperatorExtensionDTO &e : list) {
        if (e.number == number)
            return e;
    }
    const PhoneNumber wanted(number);
    if (wanted.line().isEmpty())
        return std::nullopt;
    // Same lines first: an extension written the same way wins over one
    // that is only its international or national form.
    QList<PhoneNumber> numbers;
    numbers.reserve(list.size());
    for (const OperatorExtensionDTO &e : list) {
        numbers.append(PhoneNumber(e.number));
        if (numbers.last().line() == wanted.line())
            return e;
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (numbers.at(i).matches(wanted))
            return list.at(i);
    }
    return std::nullopt;
}

OperatorService::NumberIndex OperatorService::buildNumberIndex(const QList<OperatorExtensionDTO> &list,
                                                               const NumberIndex *previous)
{
    // Positions, not copies: a tenant's list is indexed on every poll.
    NumberIndex index;
    index.list = list;
    const auto sameKeys = [&list](const QList<OperatorExtensionDTO> &other) {
        return other.size() == list.size()
            && std::equal(list.cbegin(), list.cend(), other.cbegin(),
                          [](const OperatorExtensionDTO &a, const OperatorExtensionDTO &b) {
                              return a.number == b.number && a.serverShortNumber == b.serverShortNumber;
                          });
    };
    // Other fields may differ here. index.list is already the new list, and with the same numbers
    // in the same places the old positions point at the fresh records.
    if (previous && sameKeys(previous->list)) {
        index.byNumber = previous->byNumber;
        index.byShort = previous->byShort;
        return index;
    }
    index.byNumber.reserve(list.size());
    index.byShort.reserve(list.size());
    QSet<QString> ambiguous;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const OperatorExtensionDTO &ext = list.at(i);
        index.byNumber.insert(PhoneNumber(ext.number).digits(), i);
        const QString key = PhoneNumber(ext.shortNumber()).shortKey();
        if (key.isEmpty())
            continue;
        if (index.byShort.contains(key))
            ambiguous.insert(key);
        else
            index.byShort.insert(key, i);
    }
    // Shared keys go after the loop: if the second holder removed key 12 at once, a third would
    // find it free and pass for its sole owner.
    for (const QString &key : ambiguous)
        index.byShort.remove(key);
    return index;
}

std::optional<OperatorExtensionDTO> OperatorService::resolveExtension(const QString &text, const NumberIndex &index)
{
    const PhoneNumber number(text);
    if (!number.isBareLine())
        return std::nullopt;
    if (!number.hasServicePrefix()) {
        const auto full = index.byNumber.constFind(number.digits());
        if (full != index.byNumber.constEnd())
            return index.list.at(*full);
    }
    if (PhoneNumber::digitCount(number.line()) > 5)
        return std::nullopt;
    const auto found = index.byShort.constFind(number.shortKey());
    if (found == index.byShort.constEnd())
        return std::nullopt;
    return index.list.at(*found);
}
