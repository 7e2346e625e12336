#pragma once

#include "SimCertificates.h"

#include <QList>
#include <QSslConfiguration>

// Certificates made at test time; one set per process is plenty.
const SimCertificates &testCertificates();

// A client configuration that trusts only the given authority, not the
// system's store, with peer verification on.
QSslConfiguration trustingOnly(const QSslCertificate &authority);
