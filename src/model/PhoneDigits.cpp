#include "model/PhoneDigits.h"


namespace {

template <typename F>
void forEachScalar(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)), text.mid(i, 2));
            ++i;
        } else {
            f(char32_t(c.unicode()), text.mid(i, 1));
        }
    }
}

} // namespace

QString digitsOnly(QStringView text)
{
    QString out;
    out.reserve(text.size());
    forEachScalar(text, [&out](char32_t scalar, QStringView units) {
        if (QChar::category(scalar) == QChar::Number_DecimalDigit)
            out.append(units);
    });
    return out;
}
