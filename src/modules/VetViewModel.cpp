#include "modules/VetViewModel.h"

#include "api/APIClient.h"
#include "platform/Clock.h"

using namespace Qt::Literals::StringLiterals;

VetViewModel::VetViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_state(log, [this] { Q_EMIT isLoadingChanged(); }, [this] { Q_EMIT errorChanged(); })
    , m_selectedDate(clock.now().toLocalTime().date())
{
}

void VetViewModel::setSelectedDate(QDate date)
{
    if (modules::replace(m_selectedDate, date))
        Q_EMIT selectedDateChanged();
}

QCoro::Task<> VetViewModel::load()
{
    auto appointments = loadAppointments();
    auto workers = loadWorkers();
    auto services = loadServices();
    auto species = loadSpecies();
    auto owners = loadOwners();
    auto patients = loadPatients();
    auto stats = loadStats();
    co_await appointments;
    co_await workers;
    co_await services;
    co_await species;
    co_await owners;
    co_await patients;
    co_await stats;
}

QCoro::Task<> VetViewModel::loadAppointments()
{
    const quint64 turn = ++m_appointmentsTurn;
    const QDate day = m_selectedDate;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetAppointments(modules::dayText(day)),
                             u"No se pudieron cargar las citas"_s, &VetViewModel::m_appointments,
                             &VetViewModel::appointmentsChanged,
                             [this, turn, day] { return turn == m_appointmentsTurn && day == m_selectedDate; });
}

QCoro::Task<> VetViewModel::loadWorkers()
{
    const quint64 turn = ++m_workersTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetWorkers(), u"No se pudo cargar el equipo"_s,
                             &VetViewModel::m_workers, &VetViewModel::workersChanged,
                             [this, turn] { return turn == m_workersTurn; });
}

QCoro::Task<> VetViewModel::loadServices()
{
    const quint64 turn = ++m_servicesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetServices(),
                             u"No se pudieron cargar los servicios"_s, &VetViewModel::m_services,
                             &VetViewModel::servicesChanged, [this, turn] { return turn == m_servicesTurn; });
}

QCoro::Task<> VetViewModel::loadSpecies()
{
    const quint64 turn = ++m_speciesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetSpecies(), u"No se pudieron cargar las especies"_s,
                             &VetViewModel::m_species, &VetViewModel::speciesChanged,
                             [this, turn] { return turn == m_speciesTurn; });
}

QCoro::Task<> VetViewModel::loadOwners()
{
    const quint64 turn = ++m_ownersTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetOwners(),
                             u"No se pudieron cargar los propietarios"_s, &VetViewModel::m_owners,
                             &VetViewModel::ownersChanged, [this, turn] { return turn == m_ownersTurn; });
}

QCoro::Task<> VetViewModel::loadPatients()
{
    const quint64 turn = ++m_patientsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetPatients(),
                             u"No se pudieron cargar los pacientes"_s, &VetViewModel::m_patients,
                             &VetViewModel::patientsChanged, [this, turn] { return turn == m_patientsTurn; });
}

QCoro::Task<> VetViewModel::loadStats()
{
    const quint64 turn = ++m_statsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetStats(),
                             u"No se pudieron cargar las cifras de la clínica"_s, &VetViewModel::m_stats,
                             &VetViewModel::statsChanged, [this, turn] { return turn == m_statsTurn; });
}

QCoro::Task<> VetViewModel::loadPatientRecords(qint64 patientId)
{
    const quint64 turn = ++m_patientRecordsTurn;
    // Another animal's records never stand in for this one's, not even when a
    // list fails to load.
    if (m_recordsPatient != patientId) {
        m_recordsPatient = patientId;
        if (modules::replace(m_clinicalHistory, {}))
            Q_EMIT clinicalHistoryChanged();
        if (modules::replace(m_vaccinations, {}))
            Q_EMIT vaccinationsChanged();
        if (modules::replace(m_dewormings, {}))
            Q_EMIT dewormingsChanged();
    }
    const auto current = [this, turn] { return turn == m_patientRecordsTurn; };
    auto history = modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetClinicalHistory(patientId),
                                     u"No se pudo cargar la historia clínica"_s, &VetViewModel::m_clinicalHistory,
                                     &VetViewModel::clinicalHistoryChanged, current);
    auto vaccinations = modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetVaccinations(patientId),
                                          u"No se pudieron cargar las vacunas"_s, &VetViewModel::m_vaccinations,
                                          &VetViewModel::vaccinationsChanged, current);
    auto dewormings = modules::loadInto(this, &m_state, &m_api, APIEndpoint::vetDewormings(patientId),
                                        u"No se pudieron cargar las desparasitaciones"_s, &VetViewModel::m_dewormings,
                                        &VetViewModel::dewormingsChanged, current);
    co_await history;
    co_await vaccinations;
    co_await dewormings;
}
