// corvalto-addressbook: prints the desktop's address book as one JSON
// reading on standard output (see addressbook::toJson).
#include "platform/AddressBook.h"

#include <cstdio>

int main()
{
    const QByteArray json = addressbook::toJson(readEvolutionAddressBook());
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
