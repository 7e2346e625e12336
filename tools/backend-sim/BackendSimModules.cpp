// The business modules' back offices ("/restaurant.php", "/salon.php",
// "/dental.php", "/veterinary.php", "/faq.php"): a restaurant, a hair salon,
// a dental clinic, a veterinary clinic and two FAQ knowledge bases, answered
// in the backend's envelope and shapes. Each agenda holds the same plan on
// every day it opens, stamped with the day asked for; the write actions fall
// through to the plain success.
#include "BackendSim.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTime>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a literal into its array. JSON that does not parse, or whose top level is not an array,
// gives an empty array without an error, so a typing slip in a table below shows up as an empty
// listing or as "not found".
QJsonArray parsed(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// ---- restaurant: Restaurante El Olivo, closed on Mondays ----

const QJsonArray &restaurantZones()
{
    // Parsed on the first call and kept for the life of the program; callers share this one array
    // and have to copy rows before changing them. The same holds for the other tables below. The
    // zone_id of each restaurant table names one of these ids, which restaurantFloorMap uses to
    // nest tables under zones.
    static const QJsonArray zones = parsed(R"json([
        {"id":1,"name":"Salón principal","description":"Comedor interior junto a la cocina vista","capacity":40,
         "is_outdoor":0,"sort_order":1},
        {"id":2,"name":"Terraza","description":"Cubierta y climatizada en invierno","capacity":24,"is_outdoor":1,
         "sort_order":2},
        {"id":3,"name":"Reservado","capacity":12,"is_outdoor":0,"sort_order":3}
    ])json");
    return zones;
}

// The zone_name repeats the name in restaurantZones by hand, so renaming a zone means changing
// both. Availability reads the capacities and the status: "Barra" has no min_capacity and counts
// as 1, and R1 is blocked and is not offered. The two occupied tables match the fixed
// tables_occupied of the statistics.
const QJsonArray &restaurantTables()
{
    static const QJsonArray tables = parsed(R"json([
        {"id":1,"zone_id":1,"zone_name":"Salón principal","table_number":"1","min_capacity":1,"max_capacity":2,
         "shape":"round","position_x":80,"position_y":60,"status":"available","is_combinable":1},
        {"id":2,"zone_id":1,"zone_name":"Salón principal","table_number":"2","min_capacity":2,"max_capacity":4,
         "shape":"square","position_x":200,"position_y":60,"status":"occupied","is_combinable":1},
        {"id":3,"zone_id":1,"zone_name":"Salón principal","table_number":"3","min_capacity":4,"max_capacity":6,
         "shape":"rectangular","position_x":320,"position_y":60.5,"status":"reserved","is_combinable":0},
        {"id":4,"zone_id":1,"zone_name":"Salón principal","table_number":"Barra","max_capacity":6,"shape":"bar",
         "position_x":480,"position_y":40,"status":"available","is_combinable":0},
        {"id":5,"zone_id":2,"zone_name":"Terraza","table_number":"T1","min_capacity":2,"max_capacity":4,
         "shape":"round","position_x":60,"position_y":220,"status":"occupied","is_combinable":1},
        {"id":6,"zone_id":2,"zone_name":"Terraza","table_number":"T2","min_capacity":2,"max_capacity":4,
         "shape":"round","position_x":180,"position_y":220,"status":"cleaning","is_combinable":1},
        {"id":7,"zone_id":3,"zone_name":"Reservado","table_number":"R1","min_capacity":6,"max_capacity":12,
         "shape":"rectangular","position_x":80,"position_y":380,"status":"blocked"}
    ])json");
    return tables;
}

// The reservations of an open day, without their "date".
const QJsonArray &restaurantDay()
{
    // Availability joins these rows to the tables by table_id and start_time, so a time has to be
    // written as HH:mm and be one of the offered times to take a table. Reservation 103 has no
    // table and so takes none, and the cancelled 105 has neither a table nor a client id.
    static const QJsonArray plan = parsed(R"json([
        {"id":101,"client_id":1,"client_name":"Lucía Fernández","client_phone":"+34 612 345 678","table_id":3,
         "table_number":"3","zone_name":"Salón principal","start_time":"13:30","end_time":"15:00","party_size":4,
         "status":"confirmed","shift":"lunch","special_requests":"Una trona junto a la ventana",
         "occasion":"Cumpleaños","high_chair":1,"source":"web","created_at":"2025-02-20 10:15:00"},
        {"id":102,"client_id":2,"client_name":"Javier Ortega","client_phone":"+34 622 518 904","table_id":5,
         "table_number":"T1","zone_name":"Terraza","start_time":"14:00","party_size":2,"status":"seated",
         "shift":"lunch","high_chair":0,"source":"teléfono","created_at":"2025-02-24 18:40:00"},
        {"id":103,"client_id":3,"client_name":"Carmen Ruiz","client_phone":"+34 633 221 470","start_time":"21:00",
         "party_size":6,"status":"pending","shift":"dinner","special_requests":"Dos menús sin gluten",
         "source":"whatsapp","created_at":"2025-02-25 12:02:31"},
        {"id":104,"client_id":4,"client_name":"Pablo Martín","client_phone":"+34 644 908 112","table_id":7,
         "table_number":"R1","zone_name":"Reservado","start_time":"21:30","end_time":"23:30","party_size":10,
         "status":"confirmed","shift":"dinner","occasion":"Cena de empresa","source":"teléfono"},
        {"id":105,"client_name":"Marta Iglesias","start_time":"20:30","party_size":2,"status":"cancelled",
         "shift":"dinner","source":"web","created_at":"2025-02-21 09:00:00"}
    ])json");
    return plan;
}

// The ids are those in client_id of the reservations. The search covers name, phone and email;
// client 3 has no email, so only the other two can find that record.
const QJsonArray &restaurantClients()
{
    static const QJsonArray clients = parsed(R"json([
        {"id":1,"name":"Lucía Fernández","phone":"+34 612 345 678","email":"lucia.fernandez@correo.example",
         "total_visits":12,"total_spent":486.5,"loyalty_points":240,"is_vip":1,"dietary_restrictions":"Sin lactosa",
         "notes":"Prefiere mesa junto a la ventana"},
        {"id":2,"name":"Javier Ortega","phone":"+34 622 518 904","email":"javier@elolivo.example","total_visits":5,
         "total_spent":210,"loyalty_points":80,"is_vip":0},
        {"id":3,"name":"Carmen Ruiz","phone":"+34 633 221 470","total_visits":2,"total_spent":96.4,
         "loyalty_points":20,"is_vip":0,"dietary_restrictions":"Celíaca"},
        {"id":4,"name":"Pablo Martín","phone":"+34 644 908 112","email":"pablo.martin@empresa.example",
         "total_visits":8,"total_spent":1520.75,"loyalty_points":600,"is_vip":1,
         "notes":"Cenas de empresa; factura a nombre de la empresa"}
    ])json");
    return clients;
}

// Each item_count is typed in and not counted: 3, 3, 2 and 2 agree with the category_id values in
// restaurantMenuItems. Adding or moving a dish means correcting the count here and the
// category_name there.
const QJsonArray &restaurantMenuCategories()
{
    static const QJsonArray categories = parsed(R"json([
        {"id":1,"name":"Entrantes","description":"Para compartir","icon":"fork.knife","color":"#E0A458",
         "sort_order":1,"item_count":3},
        {"id":2,"name":"Principales","icon":"flame","color":"#B5523B","sort_order":2,"item_count":3},
        {"id":3,"name":"Postres","icon":"birthday.cake","color":"#8E6C8A","sort_order":3,"item_count":2},
        {"id":4,"name":"Bebidas","icon":"wineglass","color":"#4F7CAC","sort_order":4,"item_count":2}
    ])json");
    return categories;
}

// The category_id is what the menu listing filters by. Allergens come in three forms a reader has
// to cope with: a filled list, an empty list as in dish 3, and no member at all as in dish 8. Dish
// 6 is marked unavailable but stays in the listings.
const QJsonArray &restaurantMenuItems()
{
    static const QJsonArray items = parsed(R"json([
        {"id":1,"category_id":1,"category_name":"Entrantes","name":"Croquetas de jamón",
         "description":"Seis unidades, bechamel de leche fresca","price":8.5,
         "image_url":"https://cdn.elolivo.example/carta/croquetas.jpg","available":1,"allergens":["gluten","lácteos"]},
        {"id":2,"category_id":1,"category_name":"Entrantes","name":"Ensalada de burrata","price":11,"available":1,
         "allergens":["lácteos"]},
        {"id":3,"category_id":1,"category_name":"Entrantes","name":"Pulpo a la gallega","price":18.5,"available":1,
         "allergens":[]},
        {"id":4,"category_id":2,"category_name":"Principales","name":"Arroz negro",
         "description":"Mínimo dos personas; precio por persona","price":19,"available":1,
         "allergens":["moluscos","crustáceos"]},
        {"id":5,"category_id":2,"category_name":"Principales","name":"Solomillo al Pedro Ximénez","price":24.5,
         "image_url":"https://cdn.elolivo.example/carta/solomillo.jpg","available":1,"allergens":["sulfitos"]},
        {"id":6,"category_id":2,"category_name":"Principales","name":"Lubina a la sal","price":21,"available":0,
         "allergens":["pescado"]},
        {"id":7,"category_id":3,"category_name":"Postres","name":"Tarta de queso","price":6.5,"available":1,
         "allergens":["lácteos","huevo","gluten"]},
        {"id":8,"category_id":3,"category_name":"Postres","name":"Torrija caramelizada","price":6,"available":1},
        {"id":9,"category_id":4,"category_name":"Bebidas","name":"Agua mineral","price":2.2,"available":1,
         "allergens":[]},
        {"id":10,"category_id":4,"category_name":"Bebidas","name":"Vino tinto de la casa","description":"Copa",
         "price":3.5,"available":1,"allergens":["sulfitos"]}
    ])json");
    return items;
}

// ---- salon: Peluquería Nerea, closed on Sundays ----

const QJsonArray &salonWorkers()
{
    // The active flag decides more than display: salonAvailability offers no times for worker 3,
    // whose flag is 0, although a lookup by id still finds the record. The ids are those used as
    // worker_id in salonDay and preferred_worker_id in salonClients.
    static const QJsonArray workers = parsed(R"json([
        {"id":1,"name":"Nerea Gil","role":"Estilista","specialties":"Color, mechas","color":"#C2185B",
         "phone":"+34 655 101 202","email":"nerea@peluquerianerea.example","active":1},
        {"id":2,"name":"Iván Soto","role":"Barbero","specialties":"Corte masculino, barba","color":"#1976D2",
         "phone":"+34 655 303 404","active":1},
        {"id":3,"name":"Alba Prieto","role":"Esteticista","specialties":"Manicura, pedicura","color":"#7B1FA2",
         "active":0}
    ])json");
    return workers;
}

// The service_count values 3, 1 and 2 are typed in to agree with the category_id values in
// salonServices; nothing recomputes them.
const QJsonArray &salonCategories()
{
    static const QJsonArray categories = parsed(R"json([
        {"id":1,"name":"Peluquería","icon":"scissors","color":"#C2185B","service_count":3},
        {"id":2,"name":"Barbería","description":"Corte y arreglo de barba","icon":"mustache","color":"#1976D2",
         "service_count":1},
        {"id":3,"name":"Estética","icon":"hand.raised","color":"#7B1FA2","service_count":2}
    ])json");
    return categories;
}

// The duration_minutes of a service sets how long a free stretch salonAvailability looks for. Only
// services 2 and 3 carry a price_max beside the price, so a reader has to do without it for the
// others.
const QJsonArray &salonServices()
{
    static const QJsonArray services = parsed(R"json([
        {"id":1,"category_id":1,"name":"Corte y peinado","duration_minutes":45,"price":28,"color":"#F48FB1",
         "bookable_online":1},
        {"id":2,"category_id":1,"name":"Tinte raíz","description":"Incluye lavado y secado","duration_minutes":60,
         "price":42,"price_max":55,"bookable_online":1},
        {"id":3,"category_id":1,"name":"Mechas balayage","duration_minutes":150,"price":95,"price_max":140,
         "bookable_online":0},
        {"id":4,"category_id":2,"name":"Corte y barba","duration_minutes":40,"price":22,"bookable_online":1},
        {"id":5,"category_id":3,"name":"Manicura semipermanente","duration_minutes":45,"price":20,"bookable_online":1},
        {"id":6,"category_id":3,"name":"Pedicura","duration_minutes":50,"price":25.5,"bookable_online":1}
    ])json");
    return services;
}

// Client 3 lacks several members the others have, among them last_visit and preferred_worker_id,
// and so shows the shortest form of the record: id, name, phone, email and the two totals.
const QJsonArray &salonClients()
{
    static const QJsonArray clients = parsed(R"json([
        {"id":1,"name":"Sara López","phone":"+34 611 908 765","email":"sara.lopez@correo.example","total_visits":14,
         "total_spent":612.4,"loyalty_points":120,"last_visit":"2025-02-18 17:30:00","preferred_worker_id":1,
         "notes":"Alergia a la PPD: tinte sin amoniaco"},
        {"id":2,"name":"Miguel Ángel Torres","phone":"+34 622 112 334","total_visits":6,"total_spent":132,
         "loyalty_points":30,"last_visit":"2025-02-08 11:30:00","preferred_worker_id":2},
        {"id":3,"name":"Elena Castro","phone":"+34 633 556 778","email":"elena.castro@correo.example",
         "total_visits":1,"total_spent":28}
    ])json");
    return clients;
}

// The start and end times of these rows block salonAvailability for their worker, so they have to
// stay in HH:mm. Worker 1 is taken from 10:00 to 11:00 and from 12:30 to 13:15, worker 2 from
// 11:30 to 12:10 and from 17:00 to 17:40. The cancelled 205 blocks nothing, and its missing
// end_time is not read.
const QJsonArray &salonDay()
{
    static const QJsonArray plan = parsed(R"json([
        {"id":201,"client_id":1,"client_name":"Sara López","client_phone":"+34 611 908 765","worker_id":1,
         "worker_name":"Nerea Gil","service_id":2,"service_name":"Tinte raíz","start_time":"10:00","end_time":"11:00",
         "status":"confirmed","price":42,"source":"app"},
        {"id":202,"client_id":2,"client_name":"Miguel Ángel Torres","client_phone":"+34 622 112 334","worker_id":2,
         "worker_name":"Iván Soto","service_id":4,"service_name":"Corte y barba","start_time":"11:30",
         "end_time":"12:10","status":"arrived","price":22,"source":"teléfono"},
        {"id":203,"client_id":3,"client_name":"Elena Castro","worker_id":1,"worker_name":"Nerea Gil","service_id":1,
         "service_name":"Corte y peinado","start_time":"12:30","end_time":"13:15","status":"pending","price":28,
         "discount_pct":10,"notes":"Primera visita"},
        {"id":204,"client_name":"Cliente de paso","worker_id":2,"worker_name":"Iván Soto","service_id":4,
         "service_name":"Corte y barba","start_time":"17:00","end_time":"17:40","status":"in_progress","price":22,
         "source":"mostrador"},
        {"id":205,"client_id":1,"client_name":"Sara López","worker_id":1,"worker_name":"Nerea Gil","service_id":5,
         "service_name":"Manicura semipermanente","start_time":"18:00","status":"cancelled","price":20}
    ])json");
    return plan;
}

// ---- dental: Clínica Dental Sonrisa, closed at weekends ----

const QJsonArray &dentalWorkers()
{
    // Names here are repeated as worker_name in the appointments, plans and history, so a change
    // has to be made there as well; nothing fills them in from this list.
    static const QJsonArray workers = parsed(R"json([
        {"id":1,"name":"Dra. Marta Iglesias","role":"Odontóloga","specialties":"Endodoncia","color":"#00897B",
         "phone":"+34 912 447 100","email":"marta@clinicasonrisa.example","active":1},
        {"id":2,"name":"Dr. Hugo Navarro","role":"Ortodoncista","specialties":"Ortodoncia invisible",
         "color":"#5E35B1","active":1},
        {"id":3,"name":"Laura Peña","role":"Higienista","specialties":"Limpiezas, blanqueamiento","color":"#F4511E",
         "active":1}
    ])json");
    return workers;
}

const QJsonArray &dentalCategories()
{
    static const QJsonArray categories = parsed(R"json([
        {"id":1,"name":"Prevención","icon":"sparkles","color":"#43A047"},
        {"id":2,"name":"Conservadora","description":"Empastes y endodoncias","icon":"cross.case","color":"#1E88E5"},
        {"id":3,"name":"Ortodoncia","icon":"face.smiling","color":"#8E24AA"},
        {"id":4,"name":"Cirugía","icon":"bandage","color":"#E53935"}
    ])json");
    return categories;
}

const QJsonArray &dentalTreatments()
{
    // The treatment_id in the agenda, the odontograms and the history points here, with the
    // treatment_name copied by hand in the agenda and the history. The yes-or-no members are
    // written as 0 or 1, not as JSON booleans.
    static const QJsonArray treatments = parsed(R"json([
        {"id":1,"category_id":1,"code":"LIM01","name":"Limpieza dental","duration_minutes":45,"price":60,
         "requires_xray":0,"requires_anesthesia":0,"tooth_specific":0},
        {"id":2,"category_id":2,"code":"OBT01","name":"Empaste de composite","duration_minutes":40,"price":65,
         "requires_xray":0,"requires_anesthesia":1,"tooth_specific":1},
        {"id":3,"category_id":2,"code":"END01","name":"Endodoncia unirradicular",
         "description":"Incluye radiografías de control","duration_minutes":90,"price":180,"requires_xray":1,
         "requires_anesthesia":1,"tooth_specific":1},
        {"id":4,"category_id":3,"code":"ORT01","name":"Estudio de ortodoncia","duration_minutes":60,"price":90,
         "requires_xray":1,"requires_anesthesia":0,"tooth_specific":0},
        {"id":5,"category_id":4,"code":"CIR01","name":"Extracción simple","duration_minutes":30,"price":70.5,
         "requires_xray":1,"requires_anesthesia":1,"tooth_specific":1}
    ])json");
    return treatments;
}

// This list decides which patient ids exist: patientList checks it before it answers with an
// odontogram, plans or history. The search covers name, phone and dni_nif, and patient 2 has no
// dni_nif, so only the other two can find that record.
const QJsonArray &dentalPatients()
{
    static const QJsonArray patients = parsed(R"json([
        {"id":1,"name":"Andrés Molina","phone":"+34 699 120 340","email":"andres.molina@correo.example",
         "dni_nif":"12345678Z","gender":"masculino","birth_date":"1985-04-12","insurance_company":"Sanitas",
         "insurance_number":"SAN-00418822","allergies":"Penicilina","medications":"Ibuprofeno ocasional",
         "total_visits":7,"total_spent":845,"last_visit":"2025-01-20 10:30:00"},
        {"id":2,"name":"Rocío Vidal","phone":"+34 688 450 112","gender":"femenino","birth_date":"1992-11-30",
         "medical_notes":"Embarazada de 20 semanas","total_visits":3,"total_spent":180,
         "last_visit":"2024-12-02 16:00:00"},
        {"id":3,"name":"Tomás Herrera","phone":"+34 677 998 001","dni_nif":"87654321X","gender":"masculino",
         "birth_date":"2012-09-03","insurance_company":"Adeslas","insurance_number":"ADE-7730019","total_visits":1,
         "total_spent":0}
    ])json");
    return patients;
}

// Dental rows name a patient_id where the salon has a client_id. Appointment 303 has no price and
// 304 no end_time, so a reader must not count on either.
const QJsonArray &dentalDay()
{
    static const QJsonArray plan = parsed(R"json([
        {"id":301,"patient_id":1,"patient_name":"Andrés Molina","patient_phone":"+34 699 120 340","worker_id":1,
         "worker_name":"Dra. Marta Iglesias","treatment_id":3,"treatment_name":"Endodoncia unirradicular",
         "start_time":"09:30","end_time":"11:00","status":"confirmed","urgency":"alta",
         "consultation_room":"Gabinete 1","price":180,"clinical_notes":"Pieza 36 con dolor a la percusión"},
        {"id":302,"patient_id":2,"patient_name":"Rocío Vidal","patient_phone":"+34 688 450 112","worker_id":3,
         "worker_name":"Laura Peña","treatment_id":1,"treatment_name":"Limpieza dental","start_time":"11:30",
         "end_time":"12:15","status":"arrived","urgency":"normal","consultation_room":"Gabinete 2","price":60,
         "notes":"Sin radiografías"},
        {"id":303,"patient_id":3,"patient_name":"Tomás Herrera","worker_id":2,"worker_name":"Dr. Hugo Navarro",
         "treatment_id":4,"treatment_name":"Estudio de ortodoncia","start_time":"17:00","end_time":"18:00",
         "status":"pending","urgency":"normal","notes":"Viene con su madre"},
        {"id":304,"patient_id":1,"patient_name":"Andrés Molina","worker_id":1,"worker_name":"Dra. Marta Iglesias",
         "treatment_id":2,"treatment_name":"Empaste de composite","start_time":"18:30","status":"no_show","price":65}
    ])json");
    return plan;
}

// The patient_id is here for patientList to filter by; businessModule asks for it to be dropped
// from the answer. Patient 3 has no entries and gets an empty list. Entry 3 has no tooth_face,
// color or recorded_at.
const QJsonArray &dentalOdontograms()
{
    static const QJsonArray entries = parsed(R"json([
        {"patient_id":1,"id":1,"tooth_number":36,"tooth_face":"oclusal","condition_code":"caries","treatment_id":3,
         "notes":"Caries profunda","color":"#D32F2F","recorded_at":"2025-01-20 10:05:00"},
        {"patient_id":1,"id":2,"tooth_number":16,"tooth_face":"mesial","condition_code":"empaste","color":"#1976D2",
         "recorded_at":"2024-06-11 12:40:00"},
        {"patient_id":1,"id":3,"tooth_number":48,"condition_code":"ausente"},
        {"patient_id":2,"id":4,"tooth_number":21,"tooth_face":"vestibular","condition_code":"fisura",
         "notes":"Vigilar"}
    ])json");
    return entries;
}

// Patients 1 and 3 have a plan each, and patient 2 gets a successful empty list. Plan 2 comes
// without a description, a discount or a creation date.
const QJsonArray &dentalPlans()
{
    static const QJsonArray plans = parsed(R"json([
        {"id":1,"patient_id":1,"worker_id":1,"worker_name":"Dra. Marta Iglesias",
         "title":"Endodoncia y reconstrucción del 36","description":"Endodoncia, perno de fibra y reconstrucción",
         "status":"aceptado","total_estimated":420,"discount_pct":5,"valid_until":"2025-06-30",
         "created_at":"2025-01-20 10:30:00"},
        {"id":2,"patient_id":3,"worker_id":2,"worker_name":"Dr. Hugo Navarro","title":"Ortodoncia interceptiva",
         "status":"presupuestado","total_estimated":1850.5,"valid_until":"2025-09-01"}
    ])json");
    return plans;
}

// Entry 3 is a visit with no treatment_id, treatment_name or diagnosis. Patient 3 has no entries,
// which answers with an empty list, not with an error.
const QJsonArray &dentalHistory()
{
    static const QJsonArray history = parsed(R"json([
        {"id":1,"patient_id":1,"worker_id":3,"worker_name":"Laura Peña","treatment_id":1,
         "treatment_name":"Limpieza dental","description":"Limpieza anual","diagnosis":"Gingivitis leve",
         "procedure_notes":"Ultrasonidos y pulido","created_at":"2024-06-11 12:30:00"},
        {"id":2,"patient_id":1,"worker_id":1,"worker_name":"Dra. Marta Iglesias","treatment_id":3,
         "treatment_name":"Endodoncia unirradicular","tooth_number":36,"description":"Primera sesión",
         "diagnosis":"Pulpitis irreversible","procedure_notes":"Apertura cameral y medicación intraconducto",
         "created_at":"2025-01-20 10:25:00"},
        {"id":3,"patient_id":2,"worker_id":3,"worker_name":"Laura Peña","description":"Revisión",
         "created_at":"2024-12-02 16:20:00"}
    ])json");
    return history;
}

// ---- veterinary: Clínica Veterinaria Los Robles, closed on Sundays ----

const QJsonArray &vetWorkers()
{
    // The professional's field is specialty here, in the singular and with no role beside it,
    // where the salon and the dental clinic have role and specialties. The statistics count the
    // whole list as active_workers, which holds while every row is active.
    static const QJsonArray workers = parsed(R"json([
        {"id":1,"name":"Dra. Paula Serrano","specialty":"Medicina interna","license_number":"COLVET-28-4512",
         "color":"#2E7D32","phone":"+34 916 830 210","email":"paula@losrobles.example","active":1},
        {"id":2,"name":"Dr. Óscar Benítez","specialty":"Cirugía","license_number":"COLVET-28-3987","color":"#6D4C41",
         "active":1},
        {"id":3,"name":"Irene Campos","specialty":"Auxiliar clínica","color":"#0277BD","active":1}
    ])json");
    return workers;
}

const QJsonArray &vetServices()
{
    static const QJsonArray services = parsed(R"json([
        {"id":1,"category_id":1,"name":"Consulta general","duration_minutes":20,"price":35},
        {"id":2,"category_id":2,"name":"Vacunación","description":"Incluye exploración","duration_minutes":15,
         "price":45},
        {"id":3,"category_id":2,"name":"Desparasitación","duration_minutes":10,"price":18.5},
        {"id":4,"category_id":3,"name":"Castración felina","duration_minutes":60,"price":120},
        {"id":5,"category_id":1,"name":"Urgencias","duration_minutes":30,"price":70}
    ])json");
    return services;
}

const QJsonArray &vetSpecies()
{
    // Breeds are nested in their species and repeat its id in species_id; breed ids run on across
    // species, 1 to 3 for dogs and 4 and 5 for cats, so a breed_id is unambiguous by itself.
    // Species 3 has an empty breeds list.
    static const QJsonArray species = parsed(R"json([
        {"id":1,"name":"Perro","icon":"dog",
         "breeds":[{"id":1,"name":"Labrador retriever","species_id":1},{"id":2,"name":"Pastor alemán","species_id":1},
                   {"id":3,"name":"Mestizo","species_id":1}]},
        {"id":2,"name":"Gato","icon":"cat",
         "breeds":[{"id":4,"name":"Europeo común","species_id":2},{"id":5,"name":"Siamés","species_id":2}]},
        {"id":3,"name":"Conejo","icon":"hare","breeds":[]}
    ])json");
    return species;
}

// The owner_id is what links pets to owners: vetOwner gathers an owner's pets by it, so a wrong id
// moves the animal to another owner. Patient 3 has no breed, birth date or microchip.
const QJsonArray &vetPatients()
{
    static const QJsonArray patients = parsed(R"json([
        {"id":1,"owner_id":1,"owner_name":"Beatriz Ramos","name":"Toby","species_id":1,"species_name":"Perro",
         "breed_id":1,"breed_name":"Labrador retriever","sex":"macho","birth_date":"2018-05-02","weight_kg":31.4,
         "color_markings":"Dorado","microchip":"941000024680135","sterilized":1,"allergies":"Pollo",
         "chronic_conditions":"Displasia de cadera leve","diet":"Pienso hipoalergénico",
         "photo_url":"https://fotos.losrobles.example/toby.jpg","notes":"Nervioso con las inyecciones"},
        {"id":2,"owner_id":1,"owner_name":"Beatriz Ramos","name":"Luna","species_id":2,"species_name":"Gato",
         "breed_id":5,"breed_name":"Siamés","sex":"hembra","birth_date":"2020-08-15","weight_kg":4.2,
         "microchip":"941000031122458","sterilized":1},
        {"id":3,"owner_id":2,"owner_name":"Diego Santos","name":"Nube","species_id":3,"species_name":"Conejo",
         "sex":"hembra","weight_kg":2,"sterilized":0,"diet":"Heno y verdura fresca"}
    ])json");
    return patients;
}

// These rows lack the pets member that the answers carry, so they are sent out through vetOwner,
// which adds it from vetPatients. With pets kept out of here there is no second copy of an
// animal's record to maintain.
const QJsonArray &vetOwnersWithoutPets()
{
    static const QJsonArray owners = parsed(R"json([
        {"id":1,"name":"Beatriz Ramos","phone":"+34 600 112 233","phone2":"+34 916 001 122",
         "email":"beatriz.ramos@correo.example","dni":"23456789D","address":"Calle Mayor 12, 3.º B","city":"Madrid",
         "notes":"Prefiere que la llamen por la tarde","total_visits":9},
        {"id":2,"name":"Diego Santos","phone":"+34 611 445 566","city":"Getafe","total_visits":2}
    ])json");
    return owners;
}

// These rows are stamped under appointment_date, not date as in the other agendas. Worker, owner,
// patient and service names are copies of the tables above. Appointment 403 has no end_time and
// 404 no urgency.
const QJsonArray &vetDay()
{
    static const QJsonArray plan = parsed(R"json([
        {"id":401,"patient_id":1,"patient_name":"Toby","owner_id":1,"owner_name":"Beatriz Ramos",
         "owner_phone":"+34 600 112 233","worker_id":1,"worker_name":"Dra. Paula Serrano","service_id":2,
         "service_name":"Vacunación","start_time":"09:15","end_time":"09:30","status":"confirmed","urgency":"normal",
         "reason":"Vacuna anual de la rabia","weight_at_visit":31.4,"price":45},
        {"id":402,"patient_id":2,"patient_name":"Luna","owner_id":1,"owner_name":"Beatriz Ramos","worker_id":1,
         "worker_name":"Dra. Paula Serrano","service_id":1,"service_name":"Consulta general","start_time":"10:00",
         "end_time":"10:20","status":"arrived","urgency":"normal","reason":"Vómitos desde ayer","price":35},
        {"id":403,"patient_id":3,"patient_name":"Nube","owner_id":2,"owner_name":"Diego Santos",
         "owner_phone":"+34 611 445 566","worker_id":2,"worker_name":"Dr. Óscar Benítez","service_id":5,
         "service_name":"Urgencias","start_time":"12:00","status":"in_progress","urgency":"alta",
         "reason":"No come desde hace 24 h","notes":"Posible estasis gastrointestinal","price":70},
        {"id":404,"patient_id":1,"patient_name":"Toby","owner_id":1,"owner_name":"Beatriz Ramos","worker_id":3,
         "worker_name":"Irene Campos","service_id":3,"service_name":"Desparasitación","start_time":"17:30",
         "end_time":"17:40","status":"pending","price":18.5}
    ])json");
    return plan;
}

// Visits carry a visit_date where the dental history has created_at. Visit 2 has no examination,
// treatment or next visit, and patient 3 has no visits, so the answer for that one is an empty
// list.
const QJsonArray &vetHistory()
{
    static const QJsonArray history = parsed(R"json([
        {"id":1,"patient_id":1,"worker_id":1,"worker_name":"Dra. Paula Serrano","visit_date":"2024-11-08",
         "reason":"Cojera posterior","examination":"Dolor a la extensión de la cadera izquierda",
         "diagnosis":"Displasia de cadera leve","treatment":"Antiinflamatorio siete días",
         "prescription":"Meloxicam 1,5 mg/ml","weight_kg":31,"temperature":38.6,"next_visit_date":"2025-05-08",
         "next_visit_reason":"Revisión de cadera"},
        {"id":2,"patient_id":2,"worker_id":1,"worker_name":"Dra. Paula Serrano","visit_date":"2024-09-02",
         "reason":"Revisión anual","diagnosis":"Sana","weight_kg":4.1,"temperature":38.4}
    ])json");
    return history;
}

// Dates are fixed text and do not move with the calendar, so next_dose_date falls into the past as
// time goes on, and vaccines_due_30d in the statistics is a fixed 2 that is not worked out from
// here.
const QJsonArray &vetVaccinations()
{
    static const QJsonArray vaccinations = parsed(R"json([
        {"id":1,"patient_id":1,"vaccine_name":"Rabia","vaccine_brand":"Nobivac Rabies","batch_number":"A123B45",
         "administration_date":"2024-03-10","next_dose_date":"2025-03-10","worker_id":1,
         "worker_name":"Dra. Paula Serrano"},
        {"id":2,"patient_id":1,"vaccine_name":"Polivalente (DHPPi+L)","vaccine_brand":"Vanguard",
         "batch_number":"VG-2291","administration_date":"2024-03-10","next_dose_date":"2025-03-10","worker_id":1,
         "worker_name":"Dra. Paula Serrano","notes":"Sin reacciones"},
        {"id":3,"patient_id":2,"vaccine_name":"Trivalente felina","administration_date":"2024-09-02",
         "next_dose_date":"2025-09-02"}
    ])json");
    return vaccinations;
}

const QJsonArray &vetDewormings()
{
    static const QJsonArray dewormings = parsed(R"json([
        {"id":1,"patient_id":1,"product_name":"Milbemax","product_type":"interna","administration_date":"2025-01-15",
         "next_dose_date":"2025-04-15","weight_kg":31.2},
        {"id":2,"patient_id":1,"product_name":"Bravecto","product_type":"externa","administration_date":"2025-01-15",
         "next_dose_date":"2025-04-15","notes":"Pipeta"},
        {"id":3,"patient_id":3,"product_name":"Panacur","product_type":"interna","administration_date":"2024-10-01"}
    ])json");
    return dewormings;
}

// ---- FAQ: two knowledge bases, named in requests by their slug ----

const QJsonArray &faqCompanies()
{
    // The slug is the key in requests and the id is the key in the rows; faqCompanyId translates
    // one into the other. The totals are typed in and agree with the tables below: three articles
    // in two categories for company 1, two in one for company 2.
    static const QJsonArray companies = parsed(R"json([
        {"id":1,"slug":"corvalto","name":"Corvalto","description":"Centralita y softphone",
         "logo_url":"https://cdn.corvalto.example/logo.png","total_articles":3,"total_categories":2},
        {"id":2,"slug":"el-olivo","name":"Restaurante El Olivo","total_articles":2,"total_categories":1}
    ])json");
    return companies;
}

// Category 3 has neither a slug nor an icon. The article_count values have to be kept equal to the
// number of articles with that category_id: 2, 1 and 2.
const QJsonArray &faqCategories()
{
    static const QJsonArray categories = parsed(R"json([
        {"id":1,"company_id":1,"slug":"llamadas","name":"Llamadas","description":"Transferir, aparcar y grabar",
         "icon":"phone","article_count":2},
        {"id":2,"company_id":1,"slug":"cuenta","name":"Cuenta y acceso","icon":"person.crop.circle","article_count":1},
        {"id":3,"company_id":2,"name":"Reservas","article_count":2}
    ])json");
    return categories;
}

// The search reads question, answer and keywords; articles 2 and 4 have no keywords and are found
// by the other two alone. Article 5 has no views, votes or tags, and article 3 has an empty tags
// list, so both forms reach the client.
const QJsonArray &faqArticles()
{
    static const QJsonArray articles = parsed(R"json([
        {"id":1,"company_id":1,"category_id":1,"category_name":"Llamadas","question":"¿Cómo transfiero una llamada?",
         "answer":"Durante la llamada pulse Transferir, marque la extensión y confirme.",
         "keywords":"transferir, desviar, pasar llamada","views":152,"helpful_yes":40,"helpful_no":3,
         "tags":["llamadas","transferencia"]},
        {"id":2,"company_id":1,"category_id":1,"category_name":"Llamadas","question":"¿Por qué no suena el teléfono?",
         "answer":"Compruebe que el modo silencio está apagado y que el altavoz elegido es el correcto.","views":87,
         "helpful_yes":12,"helpful_no":5,"tags":["sonido"]},
        {"id":3,"company_id":1,"category_id":2,"category_name":"Cuenta y acceso",
         "question":"¿Cómo vinculo este equipo?",
         "answer":"Pida un código a su administrador e introdúzcalo en la pantalla de vinculación.",
         "keywords":"vincular, código","views":40,"tags":[]},
        {"id":4,"company_id":2,"category_id":3,"category_name":"Reservas","question":"¿Puedo reservar para grupos?",
         "answer":"Sí, hasta doce personas en el reservado; llame para grupos mayores.","views":19,"helpful_yes":6,
         "helpful_no":0,"tags":["grupos","reservado"]},
        {"id":5,"company_id":2,"category_id":3,"category_name":"Reservas","question":"¿Tenéis opciones sin gluten?",
         "answer":"Sí: indíquelo al reservar y la cocina lo tendrá en cuenta.","keywords":"celíacos, alergias"}
    ])json");
    return articles;
}

// ---- answers ----

BackendSim::Reply envelope(int status, const QJsonObject &object)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json")};
}

BackendSim::Reply ok(const QJsonValue &data)
{
    return envelope(200, {{u"success"_s, true}, {u"data"_s, data}});
}

// Gives the failure twice, as the HTTP status and as success false with a text, so a client may go
// by either.
BackendSim::Reply refused(int status, const QString &error)
{
    return envelope(status, {{u"success"_s, false}, {u"error"_s, error}});
}

// Only a real day written "yyyy-MM-dd".
std::optional<QDate> dayOf(const QString &text)
{
    const QDate day = QDate::fromString(text, u"yyyy-MM-dd"_s);
    // A day that does not exist, such as 2025-02-30, is not valid; the length test holds the text
    // to ten characters, since agenda sends it back as it came.
    if (!day.isValid() || text.size() != 10)
        return std::nullopt;
    return day;
}

// Copies the matching rows into a new array in their original order, leaving the source alone. An
// element that is not an object reaches keep as an empty object.
QJsonArray where(const QJsonArray &items, const std::function<bool(const QJsonObject &)> &keep)
{
    QJsonArray out;
    for (const QJsonValue &item : items) {
        if (keep(item.toObject()))
            out.append(item);
    }
    return out;
}

// Each row is copied before the member is set, so the shared static plans do not take on a date. A
// member of that name already in the row is replaced.
QJsonArray withMember(const QJsonArray &items, const QString &key, const QJsonValue &value)
{
    QJsonArray out;
    for (const QJsonValue &item : items) {
        QJsonObject o = item.toObject();
        o.insert(key, value);
        out.append(o);
    }
    return out;
}

QJsonArray without(const QJsonArray &items, const QString &key)
{
    QJsonArray out;
    for (const QJsonValue &item : items) {
        QJsonObject o = item.toObject();
        o.remove(key);
        out.append(o);
    }
    return out;
}

// Returns a copy of the first row with the id, which callers may change freely. A request without
// an id arrives here as 0, and as the tables number from 1 it finds nothing.
std::optional<QJsonObject> byId(const QJsonArray &items, qint64 id)
{
    for (const QJsonValue &item : items) {
        if (item.toObject().value(u"id"_s).toInteger() == id)
            return item.toObject();
    }
    return std::nullopt;
}

bool hasId(const QJsonArray &items, qint64 id)
{
    return byId(items, id).has_value();
}

// Selects the rows whose key holds the id. A missing key reads as 0, so a row without the link is
// left out for ids from 1 up.
QJsonArray whoseIs(const QJsonArray &items, const QString &key, qint64 id)
{
    return where(items, [&](const QJsonObject &o) { return o.value(key).toInteger() == id; });
}

// A search as the back office does it: any of the members holds the text,
// letters compared without case.
QJsonArray matching(const QJsonArray &items, const QString &query, std::initializer_list<QString> keys)
{
    // A query of blanks trims to an empty text, which every member contains, so it returns all
    // rows. Accents count: "codigo" does not find "código" in the FAQ, while "TRANSFIERO" finds
    // article 1. Phones are compared as written, spaces included. toString gives an empty text for
    // numbers and missing members.
    const QString wanted = query.trimmed();
    return where(items, [&](const QJsonObject &o) {
        for (const QString &key : keys) {
            if (o.value(key).toString().contains(wanted, Qt::CaseInsensitive))
                return true;
        }
        return false;
    });
}

// The day's plan stamped with the day, or an empty agenda on a closed day.
BackendSim::Reply agenda(const QString &dayText, const QJsonArray &plan, const QString &dateKey,
                         std::initializer_list<int> closedWeekdays)
{
    const auto day = dayOf(dayText);
    if (!day)
        return refused(400, u"Fecha no válida"_s);
    // QDate numbers the days from 1 for Monday to 7 for Sunday, the values Qt::Monday and the rest
    // have. For the restaurant 2025-03-03, a Monday, gives a successful empty list and 2025-03-04
    // the full plan.
    for (const int closed : closedWeekdays) {
        if (day->dayOfWeek() == closed)
            return ok(QJsonArray());
    }
    return ok(withMember(plan, dateKey, dayText));
}

// Answers with the times of a shift at which some table can seat the party. The inputs are checked
// before the closed day, so a wrong shift is refused on a Monday too. A party of 5 at lunch fits
// table 3 and "Barra"; at 13:30 reservation 101 holds table 3, so that time lists one table and
// the other four list two.
BackendSim::Reply restaurantAvailability(const QString &dayText, qint64 partySize, const QString &shift)
{
    const auto day = dayOf(dayText);
    if (!day)
        return refused(400, u"Fecha no válida"_s);
    if (shift != u"lunch"_s && shift != u"dinner"_s)
        return refused(400, u"Turno no válido"_s);
    if (partySize < 1)
        return refused(400, u"Número de comensales no válido"_s);
    if (day->dayOfWeek() == Qt::Monday)
        return ok(QJsonArray());
    const QStringList times = shift == u"lunch"_s
        ? QStringList{u"13:00"_s, u"13:30"_s, u"14:00"_s, u"14:30"_s, u"15:00"_s}
        : QStringList{u"20:30"_s, u"21:00"_s, u"21:30"_s, u"22:00"_s, u"22:30"_s};
    QJsonArray slots;
    for (const QString &time : times) {
        QJsonArray free;
        for (const QJsonValue &value : restaurantTables()) {
            const QJsonObject table = value.toObject();
            const qint64 id = table.value(u"id"_s).toInteger();
            // A missing min_capacity counts as 1, so "Barra" takes a party of one. Too small a
            // party is turned away as well as too large a one: two people are not offered table 3,
            // which starts at 4.
            const bool fits = table.value(u"max_capacity"_s).toInteger() >= partySize
                && table.value(u"min_capacity"_s).toInteger(1) <= partySize;
            const bool taken = !where(restaurantDay(), [&](const QJsonObject &r) {
                                    return r.value(u"table_id"_s).toInteger() == id
                                        && r.value(u"start_time"_s).toString() == time
                                        && r.value(u"status"_s).toString() != u"cancelled"_s;
                                }).isEmpty();
            // Only the blocked status rules a table out; one that is occupied or being cleaned
            // stays on offer. A party of 10 fits no table but the blocked R1 and so gets no times
            // at all.
            if (fits && !taken && table.value(u"status"_s).toString() != u"blocked"_s)
                free.append(QJsonObject{{u"table_id"_s, id},
                                        {u"table_number"_s, table.value(u"table_number"_s)},
                                        {u"capacity"_s, table.value(u"max_capacity"_s)}});
        }
        // Times without a free table are left out and not listed with a zero.
        if (!free.isEmpty())
            slots.append(QJsonObject{{u"time"_s, time}, {u"available_tables"_s, free.size()}, {u"tables"_s, free}});
    }
    return ok(slots);
}

// Joins tables to zones by zone_id. A zone without tables would still appear, with an empty list.
// The zone keeps only its id and name, while the tables keep all their members.
QJsonArray restaurantFloorMap()
{
    QJsonArray zones;
    for (const QJsonValue &value : restaurantZones()) {
        const QJsonObject zone = value.toObject();
        zones.append(QJsonObject{{u"id"_s, zone.value(u"id"_s)},
                                 {u"name"_s, zone.value(u"name"_s)},
                                 {u"tables"_s, whoseIs(restaurantTables(), u"zone_id"_s,
                                                       zone.value(u"id"_s).toInteger())}});
    }
    return zones;
}

// Free start times of a worker for a service, every half hour from 09:00
// while the service ends by 20:00 and meets none of the worker's appointments.
BackendSim::Reply salonAvailability(qint64 workerId, qint64 serviceId, const QString &dayText)
{
    const auto day = dayOf(dayText);
    if (!day)
        return refused(400, u"Fecha no válida"_s);
    const auto worker = byId(salonWorkers(), workerId);
    // An unknown worker or service is a 404, while a closed day or an inactive worker further down
    // is a success without times. The order of the checks decides which one the client sees: an
    // unknown service is refused on a Sunday too.
    if (!worker)
        return refused(404, u"Profesional no encontrado"_s);
    const auto service = byId(salonServices(), serviceId);
    if (!service)
        return refused(404, u"Servicio no encontrado"_s);
    QJsonArray times;
    if (day->dayOfWeek() == Qt::Sunday || worker->value(u"active"_s).toInteger() != 1)
        return ok(times);
    const int minutes = int(service->value(u"duration_minutes"_s).toInteger());
    const auto clock = [](const QString &text) { return QTime::fromString(text, u"HH:mm"_s); };
    // QTime wraps at midnight, so the second condition stops a start that has run round into the
    // early morning. With 150 minutes the last start tried is 17:30, ending at 20:00 exactly; with
    // 45 it is 19:00, since 19:30 would end at 20:15.
    for (QTime start(9, 0); start.addSecs(qint64(minutes) * 60) <= QTime(20, 0) && start >= QTime(9, 0);
         start = start.addSecs(30 * 60)) {
        const QTime end = start.addSecs(qint64(minutes) * 60);
        bool busy = false;
        for (const QJsonValue &value : whoseIs(salonDay(), u"worker_id"_s, workerId)) {
            const QJsonObject a = value.toObject();
            if (a.value(u"status"_s).toString() == u"cancelled"_s)
                continue;
            const QTime from = clock(a.value(u"start_time"_s).toString());
            // An appointment without an end_time is taken to last 30 minutes.
            const QTime to = a.contains(u"end_time"_s) ? clock(a.value(u"end_time"_s).toString()) : from.addSecs(1800);
            // Touching ends do not clash. For worker 1 and the 60-minute service 2, the 09:00
            // start is free because it ends as the 10:00 appointment begins; 09:30, 10:00 and
            // 10:30 are busy, and 11:00 is free again.
            busy = busy || (start < to && from < end);
        }
        if (!busy)
            times.append(start.toString(u"HH:mm"_s));
    }
    return ok(times);
}

BackendSim::Reply one(const std::optional<QJsonObject> &record, const QString &missing)
{
    return record ? ok(*record) : refused(404, missing);
}

// A patient's own list, or "not found" for a patient the clinic does not have.
BackendSim::Reply patientList(const QJsonArray &patients, qint64 patientId, const QJsonArray &entries,
                              bool dropPatientId = false)
{
    // Checked against the patients and not the entries, so that a known patient with nothing
    // recorded gets a successful empty list: dental patient 3 has no history but is not missing.
    if (!hasId(patients, patientId))
        return refused(404, u"Paciente no encontrado"_s);
    const QJsonArray own = whoseIs(entries, u"patient_id"_s, patientId);
    // The member can be dropped only after the filter above has used it.
    return ok(dropPatientId ? without(own, u"patient_id"_s) : own);
}

// Adds the full patient records, not just names or ids. The parameter is copied first, so the
// shared owners table stays without pets.
QJsonObject vetOwner(const QJsonObject &owner)
{
    QJsonObject full = owner;
    full.insert(u"pets"_s, whoseIs(vetPatients(), u"owner_id"_s, owner.value(u"id"_s).toInteger()));
    return full;
}

// The slug has to match exactly, letter case included. A request without a company comes in as an
// empty text, which no slug equals, and so ends as a 404.
std::optional<qint64> faqCompanyId(const QString &slug)
{
    for (const QJsonValue &value : faqCompanies()) {
        if (value.toObject().value(u"slug"_s).toString() == slug)
            return value.toObject().value(u"id"_s).toInteger();
    }
    return std::nullopt;
}

} // namespace

// Maps a module request to its table without touching any state of the simulator: the answers
// depend on the endpoint, and for single appointments on today's date as well. Nothing is returned
// for a kind not listed, which tells the caller that the modules have no answer of their own.
std::optional<BackendSim::Reply> BackendSim::businessModule(const APIEndpoint &endpoint)
{
    using Case = APIEndpoint::Case;
    // A missing number becomes 0 and a missing text becomes empty. Neither needs its own check: 0
    // matches no id and ends as "not found", a party of 0 is refused, and an empty date is turned
    // down by dayOf.
    const auto id = [&](const char *name) { return endpoint.integer(QLatin1StringView(name)).value_or(0); };
    const auto text = [&](const char *name) { return endpoint.text(QLatin1StringView(name)).value_or(QString()); };
    switch (endpoint.kind()) {
    case Case::restaurantReservations:
        return agenda(text("date"), restaurantDay(), u"date"_s, {Qt::Monday});
    case Case::restaurantReservation: {
        // byId gives a copy, so today's date is set on it alone and not on the plan. The date
        // comes from the system calendar, not from the simulator's clock, and is set even on a
        // Monday, when the agenda itself is empty.
        auto reservation = byId(restaurantDay(), id("id"));
        if (reservation)
            reservation->insert(u"date"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        return one(reservation, u"Reserva no encontrada"_s);
    }
    case Case::restaurantAvailability:
        return restaurantAvailability(text("date"), id("partySize"), text("shift"));
    case Case::restaurantClientSearch:
        return ok(matching(restaurantClients(), text("query"), {u"name"_s, u"phone"_s, u"email"_s}));
    case Case::restaurantMenuItems: {
        // Without a category the whole menu is returned. An id that no dish has gives a successful
        // empty list, not an error. An absent parameter has to stay apart from 0 here, so the id
        // helper would not do.
        const auto category = endpoint.integer("categoryId"_L1);
        return ok(category ? whoseIs(restaurantMenuItems(), u"category_id"_s, *category) : restaurantMenuItems());
    }
    case Case::restaurantZones:
        return ok(restaurantZones());
    case Case::restaurantTables:
        return ok(restaurantTables());
    case Case::restaurantFloorMap:
        return ok(restaurantFloorMap());
    case Case::restaurantClients:
        return ok(restaurantClients());
    case Case::restaurantStats:
        // Part counted, part fixed. reservations_today is the size of the plan, 5 with the
        // cancelled one included, on closed days as well; revenue, orders, staff and
        // tables_occupied are constants that do not follow the tables.
        return ok(QJsonObject{{u"reservations_today"_s, restaurantDay().size()},
                              {u"tables_occupied"_s, 2},
                              {u"tables_total"_s, restaurantTables().size()},
                              {u"revenue_today"_s, 1284.5},
                              {u"revenue_month"_s, 28450.75},
                              {u"total_clients"_s, restaurantClients().size()},
                              {u"total_menu_items"_s, restaurantMenuItems().size()},
                              {u"open_orders"_s, 3},
                              {u"staff_count"_s, 9}});
    case Case::restaurantSettings:
        // The opening hours frame the times in restaurantAvailability, 13:00 to 15:00 and 20:30 to
        // 22:30, but are separate constants, so a change has to be made in both places.
        return ok(QJsonObject{{u"name"_s, u"Restaurante El Olivo"_s},
                              {u"lunch_start"_s, u"13:00"_s},
                              {u"lunch_end"_s, u"16:00"_s},
                              {u"dinner_start"_s, u"20:30"_s},
                              {u"dinner_end"_s, u"23:30"_s}});
    case Case::restaurantMenuCategories:
        return ok(restaurantMenuCategories());

    case Case::salonAppointments:
        return agenda(text("date"), salonDay(), u"date"_s, {Qt::Sunday});
    case Case::salonAppointment: {
        auto appointment = byId(salonDay(), id("id"));
        if (appointment)
            appointment->insert(u"date"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        return one(appointment, u"Cita no encontrada"_s);
    }
    case Case::salonAvailability:
        return salonAvailability(id("workerId"), id("serviceId"), text("date"));
    case Case::salonWorker:
        return one(byId(salonWorkers(), id("id")), u"Profesional no encontrado"_s);
    case Case::salonWorkers:
        return ok(salonWorkers());
    case Case::salonServices:
        return ok(salonServices());
    case Case::salonServiceCategories:
        return ok(salonCategories());
    case Case::salonClients:
        return ok(salonClients());
    case Case::salonClientSearch:
        return ok(matching(salonClients(), text("query"), {u"name"_s, u"phone"_s, u"email"_s}));
    case Case::salonStats:
        // The revenue total is typed in as the sum of its two parts, 1240.5 + 186 = 1426.5, and
        // has to be changed with them. The appointment total is 5, the cancelled one included.
        return ok(QJsonObject{{u"appointments"_s, QJsonObject{{u"total"_s, salonDay().size()}}},
                              {u"revenue"_s, QJsonObject{{u"services"_s, 1240.5}, {u"products"_s, 186},
                                                         {u"total"_s, 1426.5}}},
                              {u"clients"_s, QJsonObject{{u"new"_s, 2}, {u"total"_s, salonClients().size()}}}});

    case Case::dentalAppointments:
        return agenda(text("date"), dentalDay(), u"date"_s, {Qt::Saturday, Qt::Sunday});
    case Case::dentalAppointment: {
        auto appointment = byId(dentalDay(), id("id"));
        if (appointment)
            appointment->insert(u"date"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        return one(appointment, u"Cita no encontrada"_s);
    }
    case Case::dentalPatientSearch:
        return ok(matching(dentalPatients(), text("query"), {u"name"_s, u"phone"_s, u"dni_nif"_s}));
    case Case::dentalPatient:
        return one(byId(dentalPatients(), id("id")), u"Paciente no encontrado"_s);
    case Case::dentalPatients:
        return ok(dentalPatients());
    case Case::dentalOdontogram:
        // The true drops patient_id from each entry; the plans and the history below keep it.
        return patientList(dentalPatients(), id("patientId"), dentalOdontograms(), true);
    case Case::dentalTreatmentPlans:
        return patientList(dentalPatients(), id("patientId"), dentalPlans());
    case Case::dentalClinicalHistory:
        return patientList(dentalPatients(), id("patientId"), dentalHistory());
    case Case::dentalTreatments:
        return ok(dentalTreatments());
    case Case::dentalTreatmentCategories:
        return ok(dentalCategories());
    case Case::dentalWorkers:
        return ok(dentalWorkers());
    case Case::dentalStats:
        return ok(QJsonObject{{u"appointments"_s, QJsonObject{{u"total"_s, dentalDay().size()}}},
                              {u"revenue"_s, QJsonObject{{u"total"_s, 3120}}},
                              {u"patients"_s, QJsonObject{{u"new"_s, 1}, {u"total"_s, dentalPatients().size()}}}});

    case Case::vetAppointments:
        return agenda(text("date"), vetDay(), u"appointment_date"_s, {Qt::Sunday});
    case Case::vetOwner: {
        const auto owner = byId(vetOwnersWithoutPets(), id("id"));
        // The explicit optional gives both branches of the conditional one type, as nullopt and a
        // QJsonObject have none in common.
        return one(owner ? std::optional<QJsonObject>(vetOwner(*owner)) : std::nullopt, u"Propietario no encontrado"_s);
    }
    case Case::vetPatient:
        return one(byId(vetPatients(), id("id")), u"Paciente no encontrado"_s);
    case Case::vetClinicalHistory:
        return patientList(vetPatients(), id("patientId"), vetHistory());
    case Case::vetVaccinations:
        return patientList(vetPatients(), id("patientId"), vetVaccinations());
    case Case::vetDewormings:
        return patientList(vetPatients(), id("patientId"), vetDewormings());
    case Case::vetWorkers:
        return ok(vetWorkers());
    case Case::vetServices:
        return ok(vetServices());
    case Case::vetSpecies:
        return ok(vetSpecies());
    case Case::vetOwners: {
        QJsonArray owners;
        for (const QJsonValue &owner : vetOwnersWithoutPets())
            owners.append(vetOwner(owner.toObject()));
        return ok(owners);
    }
    case Case::vetPatients:
        return ok(vetPatients());
    case Case::vetStats:
        // Patients, owners, appointments and workers are counted from the tables, 3, 2, 4 and 3;
        // the weekly figures and the vaccines due are constants.
        return ok(QJsonObject{{u"total_patients"_s, vetPatients().size()},
                              {u"total_owners"_s, vetOwnersWithoutPets().size()},
                              {u"appointments_today"_s, vetDay().size()},
                              {u"appointments_week"_s, 17},
                              {u"active_workers"_s, vetWorkers().size()},
                              {u"vaccines_due_30d"_s, 2},
                              {u"emergencies_week"_s, 1}});

    case Case::faqCompanies:
        return ok(faqCompanies());
    case Case::faqCategories:
    case Case::faqArticles: {
        const auto company = faqCompanyId(text("company"));
        if (!company)
            return refused(404, u"Empresa no encontrada"_s);
        // Both functions return references to their static arrays, so all refers to one of them
        // without a copy and stays valid after the statement.
        const QJsonArray &all = endpoint.kind() == Case::faqCategories ? faqCategories() : faqArticles();
        return ok(whoseIs(all, u"company_id"_s, *company));
    }
    case Case::faqArticle:
        return one(byId(faqArticles(), id("id")), u"Artículo no encontrado"_s);
    case Case::faqSearch: {
        // Searches all companies first and narrows afterwards. Without a company the hits of both
        // are returned; with an unknown slug the answer is a 404 even when the text was found.
        QJsonArray found = matching(faqArticles(), text("query"), {u"question"_s, u"answer"_s, u"keywords"_s});
        if (const auto slug = endpoint.text("company"_L1)) {
            const auto company = faqCompanyId(*slug);
            if (!company)
                return refused(404, u"Empresa no encontrada"_s);
            found = whoseIs(found, u"company_id"_s, *company);
        }
        return ok(found);
    }
    default:
        return std::nullopt;
    }
}
