#pragma once

#include "modules/DentalRecords.h"
#include "modules/ModuleLoads.h"
#include "modules/SalonRecords.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class APIClient;
class ActivityLogManager;
class Clock;

// What a dental clinic's screen shows: the day's agenda, the treatment
// catalogue, the staff, the patients, one patient's odontogram, plans and
// history, and the dashboard. Made by its screen; reads the backend only when
// asked. A failed load keeps what was shown.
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
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // Starts on the clock's day.
    DentalViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent = nullptr);

    const QList<DentalAppointment> &appointments() const { return m_appointments; }
    const QList<DentalTreatment> &treatments() const { return m_treatments; }
    const QList<DentalTreatmentCategory> &categories() const { return m_categories; }
    const QList<SalonWorker> &workers() const { return m_workers; }
    const QList<DentalPatient> &patients() const { return m_patients; }
    const QList<OdontogramEntry> &odontogram() const { return m_odontogram; }
    const QList<DentalTreatmentPlan> &treatmentPlans() const { return m_treatmentPlans; }
    const QList<DentalClinicalEntry> &clinicalHistory() const { return m_clinicalHistory; }
    const std::optional<DentalStats> &stats() const { return m_stats; }
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(QDate date);
    bool isLoading() const { return m_state.isLoading(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    APIClient &api() const { return m_api; }

    // The agenda, catalogue, staff, patients and dashboard, all at once.
    QCoro::Task<> load();
    // The selected day's appointments.
    QCoro::Task<> loadAppointments();
    QCoro::Task<> loadTreatments();
    QCoro::Task<> loadCategories();
    QCoro::Task<> loadWorkers();
    QCoro::Task<> loadPatients();
    QCoro::Task<> loadStats();
    // One patient's odontogram, treatment plans and clinical history; another
    // patient's are cleared at once.
    QCoro::Task<> loadPatientRecords(qint64 patientId);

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
    APIClient &m_api;
    ModuleLoadState m_state;
    QList<DentalAppointment> m_appointments;
    QList<DentalTreatment> m_treatments;
    QList<DentalTreatmentCategory> m_categories;
    QList<SalonWorker> m_workers;
    QList<DentalPatient> m_patients;
    QList<OdontogramEntry> m_odontogram;
    QList<DentalTreatmentPlan> m_treatmentPlans;
    QList<DentalClinicalEntry> m_clinicalHistory;
    std::optional<DentalStats> m_stats;
    QDate m_selectedDate;
    // Whose odontogram, plans and history the lists hold.
    std::optional<qint64> m_recordsPatient;

    // A newer load of the same list wins over an older one still on its way;
    // the patient's three lists share one turn, so they show one patient.
    quint64 m_appointmentsTurn = 0;
    quint64 m_treatmentsTurn = 0;
    quint64 m_categoriesTurn = 0;
    quint64 m_workersTurn = 0;
    quint64 m_patientsTurn = 0;
    quint64 m_statsTurn = 0;
    quint64 m_patientRecordsTurn = 0;
};
