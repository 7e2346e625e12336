#include "platform/AddressBook.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

class EvolutionAddressBook final : public AddressBook {
public:
    QFuture<AddressBookReading> readAll() override { return QtConcurrent::run(&readEvolutionAddressBook); }
};

} // namespace

AddressBook &AddressBook::system()
{
    static EvolutionAddressBook book;
    return book;
}
