#pragma once

#include "modules/ModuleLoads.h"
#include "modules/VetRecords.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class APIClient;
class ActivityLogManager;
class Clock;

// What a veterinary clinic's screen shows: the day's agenda, the staff, the
// services, species, owners and animals, one animal's clinical history,
// vaccinations and dewormings, and the dashboard. Made by its screen; reads
// the backend only when asked. A failed load keeps what was shown.
class VetViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<VetAppointment> appointments READ appointments NOTIFY appointmentsChanged)
    Q_PROPERTY(QList<VetWorker> workers READ workers NOTIFY workersChanged)
    Q_PROPERTY(QList<VetService> services READ services NOTIFY servicesChanged)
    Q_PROPERTY(QList<VetSpecies> species READ species NOTIFY speciesChanged)
    Q_PROPERTY(QList<VetOwner> owners READ owners NOTIFY ownersChanged)
    Q_PROPERTY(QList<VetPatient> patients READ patients NOTIFY patientsChanged)
    Q_PROPERTY(QList<VetClinicalEntry> clinicalHistory READ clinicalHistory NOTIFY clinicalHistoryChanged)
    Q_PROPERTY(QList<VetVaccination> vaccinations READ vaccinations NOTIFY vaccinationsChanged)
    Q_PROPERTY(QList<VetDeworming> dewormings READ dewormings NOTIFY dewormingsChanged)
    Q_PROPERTY(std::optional<VetStats> stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // Starts on the clock's day.
    VetViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent = nullptr);

    const QList<VetAppointment> &appointments() const { return m_appointments; }
    const QList<VetWorker> &workers() const { return m_workers; }
    const QList<VetService> &services() const { return m_services; }
    const QList<VetSpecies> &species() const { return m_species; }
    const QList<VetOwner> &owners() const { return m_owners; }
    const QList<VetPatient> &patients() const { return m_patients; }
    const QList<VetClinicalEntry> &clinicalHistory() const { return m_clinicalHistory; }
    const QList<VetVaccination> &vaccinations() const { return m_vaccinations; }
    const QList<VetDeworming> &dewormings() const { return m_dewormings; }
    const std::optional<VetStats> &stats() const { return m_stats; }
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(QDate date);
    bool isLoading() const { return m_state.isLoading(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    APIClient &api() const { return m_api; }

    // The agenda, staff, services, species, owners, animals and dashboard,
    // all at once.
    QCoro::Task<> load();
    // The selected day's appointments.
    QCoro::Task<> loadAppointments();
    QCoro::Task<> loadWorkers();
    QCoro::Task<> loadServices();
    QCoro::Task<> loadSpecies();
    QCoro::Task<> loadOwners();
    QCoro::Task<> loadPatients();
    QCoro::Task<> loadStats();
    // One animal's clinical history, vaccinations and dewormings; another
    // animal's are cleared at once.
    QCoro::Task<> loadPatientRecords(qint64 patientId);

Q_SIGNALS:
    void appointmentsChanged();
    void workersChanged();
    void servicesChanged();
    void speciesChanged();
    void ownersChanged();
    void patientsChanged();
    void clinicalHistoryChanged();
    void vaccinationsChanged();
    void dewormingsChanged();
    void statsChanged();
    void selectedDateChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    APIClient &m_api;
    ModuleLoadState m_state;
    QList<VetAppointment> m_appointments;
    QList<VetWorker> m_workers;
    QList<VetService> m_services;
    QList<VetSpecies> m_species;
    QList<VetOwner> m_owners;
    QList<VetPatient> m_patients;
    QList<VetClinicalEntry> m_clinicalHistory;
    QList<VetVaccination> m_vaccinations;
    QList<VetDeworming> m_dewormings;
    std::optional<VetStats> m_stats;
    QDate m_selectedDate;
    // Whose history, vaccinations and dewormings the lists hold.
    std::optional<qint64> m_recordsPatient;

    // A newer load of the same list wins over an older one still on its way;
    // the animal's three lists share one turn, so they show one animal.
    quint64 m_appointmentsTurn = 0;
    quint64 m_workersTurn = 0;
    quint64 m_servicesTurn = 0;
    quint64 m_speciesTurn = 0;
    quint64 m_ownersTurn = 0;
    quint64 m_patientsTurn = 0;
    quint64 m_statsTurn = 0;
    quint64 m_patientRecordsTurn = 0;
};
