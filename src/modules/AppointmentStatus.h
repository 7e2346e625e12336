#pragma once

#include "modules/ModuleJson.h"

// The state of a salon, dental or veterinary appointment. Its JSON form is
// the exact word; nothing else stands in for a word it does not know.
enum class AppointmentStatus { pending, confirmed, arrived, inProgress, completed, cancelled, noShow };

template <>
struct modulejson::Words<AppointmentStatus> {
    static constexpr EnumTable<AppointmentStatus, 7> table{{{AppointmentStatus::pending, "pending"},
                                                            {AppointmentStatus::confirmed, "confirmed"},
                                                            {AppointmentStatus::arrived, "arrived"},
                                                            {AppointmentStatus::inProgress, "in_progress"},
                                                            {AppointmentStatus::completed, "completed"},
                                                            {AppointmentStatus::cancelled, "cancelled"},
                                                            {AppointmentStatus::noShow, "no_show"}}};
};
