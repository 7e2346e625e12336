// Linked into the programs that start SIP stacks or media: each of their
// processes gets a network of its own (support/TestNetwork).
#include "support/TestNetwork.h"

namespace {

const bool wanted = (testnetwork::wantOwnNetwork(), true);

} // namespace
