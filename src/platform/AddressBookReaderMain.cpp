// corvalto-addressbook: prints the desktop's address book as one JSON
// reading on standard output (see addressbook::toJson).
#include "platform/AddressBook.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main()
{
    const QByteArray json = addressbook::toJson(readEvolutionAddressBook());
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    const int code = std::fflush(stdout) == 0 ? 0 : 1;
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit runs while the address book's threads wind down,
    // and the checker can lose one of them and fail. Check here, while they
    // wait, and leave without the check at exit.
    if (__lsan_do_recoverable_leak_check() != 0)
        std::_Exit(23);
    std::_Exit(code);
#endif
    return code;
}
