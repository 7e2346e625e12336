// Phonebook contacts (alone and as a whole list), extensions with their
// one-by-one forwarding rules, and single rules.
#include "FuzzInput.h"

#include "model/Contact.h"
#include "model/ForwardingRule.h"
#include "model/JsonReaders.h"
#include "model/PBXExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        // The read-back is unwrapped with value(), so each comparison here needs the written form
        // to decode as well as to equal the first record.
        if (const auto c = Contact::fromJson(v)) {
            (void)c->fullName();
            (void)c->labeledPhones();
            (void)qHash(*c);
            // The presence test comes first because the date is dereferenced after it. A contact
            // without a date is still compared.
            if (!c->createdAt || writableInstant(*c->createdAt))
                FUZZ_CHECK(Contact::fromJson(c->toJson()).value() == *c);
        }
        (void)decodeList<Contact>(v);
        if (const auto e = PBXExtension::fromJson(v))
            FUZZ_CHECK(PBXExtension::fromJson(e->toJson()).value() == *e);
        if (const auto r = ForwardingRule::fromJson(v))
            FUZZ_CHECK(ForwardingRule::fromJson(r->toJson()).value() == *r);
    });
    return 0;
}
