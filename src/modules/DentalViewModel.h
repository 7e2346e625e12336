/*
 * Holds the dental screen's state as notifying properties. Observers read through const getters
 * and follow the NOTIFY signals; `selectedDate` is the one property with a setter, which drops a
 * date equal to the current one and otherwise stores before it signals. The backend client is held
 * by reference and handed out by `api()`, while the clock is used just once, in the constructor.
 * The caller owns both, and the client must outlive this object.
 */
#pragma once

#include "modules/DentalRecords.h"
#include "modules/SalonRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class APIClient;
class Clock;

// The state a dental clinic's screen would show: the appointments, the
// treatment catalogue, the staff, the patients, odontogram, plans and
// clinical history, and the dashboard, published to its observers. Nothing
// makes one yet, and it has no operation of its own: it asks the backend
// for nothing.
class DentalViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<DentalAppointment> appointments READ appointments NOTIFY appointmentsChanged)
    Q_PROPERTY(QList<DentalTreatment> treatments READ treatments NOTIFY treatmentsChanged)
    Q_PROPERTY(QList<DentalTreatmentCategory> categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QList<SalonWorker> workers READ workers NOTIFY workersChanged)
    Q_PROPERTY(QList<DentalPatient> patients READ patients NOTIFY patientsChanged)
    Q_PROPERTY(QList<OdontogramEntry> odontogram READ odontogram NOTIFY odontogramChanged)
    Q_PROPERTY(QList<DentalTreatmentPlan> treatmentPlans READ treatmentPlans NOTIFY treatmentPlansChanged)
    Q_PROPERTY(QList<DentalClinicalEntry> clinicalHistory READ clinicalHistory NOTIFY clinicalHistoryChanged)
    Q_PROPERTY(std::optional<DentalStats> stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // Starts at the clock's moment.
    DentalViewModel(APIClient &api, Clock &clock, QObject *parent = nullptr);

    // The list getters return references to the members: a caller that needs a list to stay as it
    // is must copy it, which Qt's implicit sharing keeps cheap.
    const QList<DentalAppointment> &appointments() const { return m_appointments; }
    const QList<DentalTreatment> &treatments() const { return m_treatments; }
    const QList<DentalTreatmentCategory> &categories() const { return m_categories; }
    // The dental module's staff uses the salon's worker record.
    const QList<SalonWorker> &workers() const { return m_workers; }
    const QList<DentalPatient> &patients() const { return m_patients; }
    const QList<OdontogramEntry> &odontogram() const { return m_odontogram; }
    const QList<DentalTreatmentPlan> &treatmentPlans() const { return m_treatmentPlans; }
    const QList<DentalClinicalEntry> &clinicalHistory() const { return m_clinicalHistory; }
    // Unset as long as there is no dashboard, so test it before reading its groups.
    const std::optional<DentalStats> &stats() const { return m_stats; }
    QDateTime selectedDate() const { return m_selectedDate; }
    // Equality is that of `QDateTime`, which compares moments: 10:00 UTC and 12:00 at UTC+2 are
    // equal, so switching only the time zone keeps the old value and emits nothing.
    void setSelectedDate(const QDateTime &date);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    // A const method can hand out a non-const client because constness does not reach through a
    // reference member.
    APIClient &api() const { return m_api; }

Q_SIGNALS:
    void appointmentsChanged();
    void treatmentsChanged();
    void categoriesChanged();
    void workersChanged();
    void patientsChanged();
    void odontogramChanged();
    void treatmentPlansChanged();
    void clinicalHistoryChanged();
    void statsChanged();
    void selectedDateChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    QList<DentalAppointment> m_appointments;
    QList<DentalTreatment> m_treatments;
    QList<DentalTreatmentCategory> m_categories;
    QList<SalonWorker> m_workers;
    QList<DentalPatient> m_patients;
    QList<OdontogramEntry> m_odontogram;
    QList<DentalTreatmentPlan> m_treatmentPlans;
    QList<DentalClinicalEntry> m_clinicalHistory;
    std::optional<DentalStats> m_stats;
    QDateTime m_selectedDate;
    bool m_isLoading = false;
    // Unset means no error, which differs from an error with an empty text.
    std::optional<QString> m_error;
    APIClient &m_api;
};
