/*
 * Copies the decimal digits out of a text in one pass, leaving each in its own script rather than
 * converting it to ASCII.
 */
#include "model/PhoneDigits.h"

QString digitsOnly(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u < 0x80) {
            // The common case, without a character-table lookup.
            if (u >= u'0' && u <= u'9')
                out.append(c);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (QChar::category(QChar::surrogateToUcs4(c, text.at(i + 1))) == QChar::Number_DecimalDigit)
                out.append(text.mid(i, 2));
            // The pair was judged as one character, so its low half must be skipped.
            ++i;
        } else if (c.category() == QChar::Number_DecimalDigit) {
            out.append(c);
        }
    }
    return out;
}
