/*
 * Formats dates in Spanish, choosing a list row's form by calendar distance.
 */
#include "ui/DisplayDates.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace ui {

const QLocale &spanishLocale()
{
    static const QLocale locale(QLocale::Spanish, QLocale::Spain);
    return locale;
}

QString capitalizedFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString listTimestamp(const QDateTime &at, const QDateTime &now)
{
    const QDateTime local = at.toLocalTime();
    // Dates are compared, not hours: 23:59 seen two minutes later, at 00:01, already counts as 1
    // day and reads "Ayer".
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    if (days == 0)
        return spanishLocale().toString(local, u"HH:mm"_s);
    if (days == 1)
        return u"Ayer"_s;
    if (days < 7)
        return capitalizedFirst(spanishLocale().toString(local.date(), u"dddd"_s));
    return spanishLocale().toString(local, u"dd/MM/yy"_s);
}

} // namespace ui
