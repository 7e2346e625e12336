#pragma once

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

// What a salon screen shows: the day's agenda, the service catalogue, the
// staff, the clients, a worker's free times and the dashboard. Made by its
// screen; reads the backend only when asked. A failed load keeps what was
// shown.
class SalonViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SalonAppointment> appointments READ appointments NOTIFY appointmentsChanged)
    Q_PROPERTY(QList<SalonService> services READ services NOTIFY servicesChanged)
    Q_PROPERTY(QList<SalonServiceCategory> categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QList<SalonWorker> workers READ workers NOTIFY workersChanged)
    Q_PROPERTY(QList<SalonClient> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(std::optional<SalonStats> stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QList<QString> availability READ availability NOTIFY availabilityChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)

public:
    // Starts on the clock's day.
    SalonViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent = nullptr);

    const QList<SalonAppointment> &appointments() const { return m_appointments; }
    const QList<SalonService> &services() const { return m_services; }
    const QList<SalonServiceCategory> &categories() const { return m_categories; }
    const QList<SalonWorker> &workers() const { return m_workers; }
    const QList<SalonClient> &clients() const { return m_clients; }
    const std::optional<SalonStats> &stats() const { return m_stats; }
    // Free start times as the backend writes them ("10:30").
    const QList<QString> &availability() const { return m_availability; }
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(QDate date);
    bool isLoading() const { return m_state.isLoading(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    APIClient &api() const { return m_api; }

    // Everything but availability, all at once.
    QCoro::Task<> load();
    // The selected day's appointments.
    QCoro::Task<> loadAppointments();
    QCoro::Task<> loadServices();
    QCoro::Task<> loadCategories();
    QCoro::Task<> loadWorkers();
    // The clients matching the search text; all of them when it is empty.
    QCoro::Task<> loadClients();
    QCoro::Task<> loadStats();
    // When `workerId` is free for `serviceId` on the selected day.
    QCoro::Task<> loadAvailability(qint64 workerId, qint64 serviceId);

Q_SIGNALS:
    void appointmentsChanged();
    void servicesChanged();
    void categoriesChanged();
    void workersChanged();
    void clientsChanged();
    void statsChanged();
    void availabilityChanged();
    void selectedDateChanged();
    void isLoadingChanged();
    void errorChanged();
    void searchQueryChanged();

private:
    APIClient &m_api;
    ModuleLoadState m_state;
    QList<SalonAppointment> m_appointments;
    QList<SalonService> m_services;
    QList<SalonServiceCategory> m_categories;
    QList<SalonWorker> m_workers;
    QList<SalonClient> m_clients;
    std::optional<SalonStats> m_stats;
    QList<QString> m_availability;
    QDate m_selectedDate;
    QString m_searchQuery;

    // A newer load of the same list wins over an older one still on its way.
    quint64 m_appointmentsTurn = 0;
    quint64 m_servicesTurn = 0;
    quint64 m_categoriesTurn = 0;
    quint64 m_workersTurn = 0;
    quint64 m_clientsTurn = 0;
    quint64 m_statsTurn = 0;
    quint64 m_availabilityTurn = 0;
};
