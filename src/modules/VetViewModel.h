/*
 * Publishes one screen's clinic data to Qt observers. The object owns its lists and statistics and
 * exposes them read-only, with a signal for each property that tells observers to read it again.
 * The selected date is the only property with a setter, which leaves an equal date alone and
 * otherwise stores the new one before it emits. That date starts from the clock, which isn't kept
 * afterwards, whereas the API client is kept by reference and so has to live at least as long as
 * this object.
 */
#pragma once

#include "modules/VetRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class APIClient;
class Clock;

// The state a veterinary clinic's screen would show: the appointments, the
// staff, the services, species, owners and animals, clinical history,
// vaccinations and dewormings, and the dashboard, published to its
// observers. Nothing makes one yet, and it has no operation of its own: it
// asks the backend for nothing.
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
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // Starts at the clock's moment.
    VetViewModel(APIClient &api, Clock &clock, QObject *parent = nullptr);

    // Returned by reference to avoid a copy, so a reference the caller keeps follows later changes
    // to the member and dangles once this object is gone.
    const QList<VetAppointment> &appointments() const { return m_appointments; }
    const QList<VetWorker> &workers() const { return m_workers; }
    const QList<VetService> &services() const { return m_services; }
    const QList<VetSpecies> &species() const { return m_species; }
    const QList<VetOwner> &owners() const { return m_owners; }
    const QList<VetPatient> &patients() const { return m_patients; }
    const QList<VetClinicalEntry> &clinicalHistory() const { return m_clinicalHistory; }
    const QList<VetVaccination> &vaccinations() const { return m_vaccinations; }
    const QList<VetDeworming> &dewormings() const { return m_dewormings; }
    // Two levels can be empty: the whole result, and each count inside it.
    const std::optional<VetStats> &stats() const { return m_stats; }
    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime &date);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    // A const view model still hands out a changeable client, because const doesn't reach through
    // a reference member.
    APIClient &api() const { return m_api; }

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
    // Members are set up in the order declared here, whatever the constructor's list says, so keep
    // this above m_api for the two to match.
    QDateTime m_selectedDate;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    APIClient &m_api;
};
