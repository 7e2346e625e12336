/*
 * Turns the UTF-16 canned demo name and address into new QStrings at every call.
 */
#include "session/ProvisioningNeighbours.h"

#include "api/CannedResponses.h"

namespace neighbours {

QString demoUserDisplayName()
{
    return QString::fromUtf16(canned::demoUserName);
}

QString demoUserEmail()
{
    return QString::fromUtf16(canned::demoUserEmail);
}

} // namespace neighbours
