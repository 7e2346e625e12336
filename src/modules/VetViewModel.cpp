/*
 * Starts the selected date at the clock's time and announces a new date only when it differs.
 */
#include "modules/VetViewModel.h"

#include "platform/Clock.h"

VetViewModel::VetViewModel(APIClient &api, Clock &clock, QObject *parent)
    : QObject(parent), m_selectedDate(clock.now()), m_api(api)
{
}

void VetViewModel::setSelectedDate(const QDateTime &date)
{
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    Q_EMIT selectedDateChanged();
}
