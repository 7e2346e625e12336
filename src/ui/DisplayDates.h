#pragma once

#include <QDateTime>
#include <QString>

class QLocale;

// Dates as the screens write them: Spanish of Spain whatever the desktop's
// language, in the local time zone. The locale is made once and shared.
namespace ui {

const QLocale &spanishLocale();
// The first character upper-cased ("lunes" -> "Lunes"), the rest unchanged.
QString capitalizedFirst(QString text);

// The time of a list row: "HH:mm" on the day of `now`, "Ayer" the day
// before, the weekday with a capital ("Lunes") fewer than 7 calendar days
// before (a later day counts there too), else "dd/MM/yy".
QString listTimestamp(const QDateTime &at, const QDateTime &now);

} // namespace ui
