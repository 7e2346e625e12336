#include "modules/DentalViewModel.h"

#include "api/APIClient.h"
#include "platform/Clock.h"

using namespace Qt::Literals::StringLiterals;

DentalViewModel::DentalViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_state(log, [this] { Q_EMIT isLoadingChanged(); }, [this] { Q_EMIT errorChanged(); })
    , m_selectedDate(clock.now().toLocalTime().date())
{
}

void DentalViewModel::setSelectedDate(QDate date)
{
    if (modules::replace(m_selectedDate, date))
        Q_EMIT selectedDateChanged();
}

QCoro::Task<> DentalViewModel::load()
{
    auto appointments = loadAppointments();
    auto treatments = loadTreatments();
    auto categories = loadCategories();
    auto workers = loadWorkers();
    auto patients = loadPatients();
    auto stats = loadStats();
    co_await appointments;
    co_await treatments;
    co_await categories;
    co_await workers;
    co_await patients;
    co_await stats;
}

QCoro::Task<> DentalViewModel::loadAppointments()
{
    const quint64 turn = ++m_appointmentsTurn;
    const QDate day = m_selectedDate;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalAppointments(modules::dayText(day)),
                             u"No se pudieron cargar las citas"_s, &DentalViewModel::m_appointments,
                             &DentalViewModel::appointmentsChanged,
                             [this, turn, day] { return turn == m_appointmentsTurn && day == m_selectedDate; });
}

QCoro::Task<> DentalViewModel::loadTreatments()
{
    const quint64 turn = ++m_treatmentsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalTreatments(),
                             u"No se pudieron cargar los tratamientos"_s, &DentalViewModel::m_treatments,
                             &DentalViewModel::treatmentsChanged, [this, turn] { return turn == m_treatmentsTurn; });
}

QCoro::Task<> DentalViewModel::loadCategories()
{
    const quint64 turn = ++m_categoriesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalTreatmentCategories(),
                             u"No se pudieron cargar las categorías de tratamientos"_s, &DentalViewModel::m_categories,
                             &DentalViewModel::categoriesChanged, [this, turn] { return turn == m_categoriesTurn; });
}

QCoro::Task<> DentalViewModel::loadWorkers()
{
    const quint64 turn = ++m_workersTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalWorkers(), u"No se pudo cargar el equipo"_s,
                             &DentalViewModel::m_workers, &DentalViewModel::workersChanged,
                             [this, turn] { return turn == m_workersTurn; });
}

QCoro::Task<> DentalViewModel::loadPatients()
{
    const quint64 turn = ++m_patientsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalPatients(),
                             u"No se pudieron cargar los pacientes"_s, &DentalViewModel::m_patients,
                             &DentalViewModel::patientsChanged, [this, turn] { return turn == m_patientsTurn; });
}

QCoro::Task<> DentalViewModel::loadStats()
{
    const quint64 turn = ++m_statsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalStats(),
                             u"No se pudieron cargar las cifras de la clínica"_s, &DentalViewModel::m_stats,
                             &DentalViewModel::statsChanged, [this, turn] { return turn == m_statsTurn; });
}

QCoro::Task<> DentalViewModel::loadPatientRecords(qint64 patientId)
{
    const quint64 turn = ++m_patientRecordsTurn;
    // Another patient's records never stand in for this one's, not even when
    // a list fails to load.
    if (m_recordsPatient != patientId) {
        m_recordsPatient = patientId;
        if (modules::replace(m_odontogram, {}))
            Q_EMIT odontogramChanged();
        if (modules::replace(m_treatmentPlans, {}))
            Q_EMIT treatmentPlansChanged();
        if (modules::replace(m_clinicalHistory, {}))
            Q_EMIT clinicalHistoryChanged();
    }
    const auto current = [this, turn] { return turn == m_patientRecordsTurn; };
    auto odontogram = modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalOdontogram(patientId),
                                        u"No se pudo cargar el odontograma"_s, &DentalViewModel::m_odontogram,
                                        &DentalViewModel::odontogramChanged, current);
    auto plans = modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalTreatmentPlans(patientId),
                                   u"No se pudieron cargar los planes de tratamiento"_s,
                                   &DentalViewModel::m_treatmentPlans, &DentalViewModel::treatmentPlansChanged,
                                   current);
    auto history = modules::loadInto(this, &m_state, &m_api, APIEndpoint::dentalClinicalHistory(patientId),
                                     u"No se pudo cargar la historia clínica"_s, &DentalViewModel::m_clinicalHistory,
                                     &DentalViewModel::clinicalHistoryChanged, current);
    co_await odontogram;
    co_await plans;
    co_await history;
}
