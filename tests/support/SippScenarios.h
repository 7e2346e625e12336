#pragma once

#include <QString>

namespace sippscenarios {

// A registrar that answers the first REGISTER with `statusLine` ("404 Not
// Found") and ends.
inline QString answersRegister(const QString &statusLine)
{
    return QStringLiteral(R"xml(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="register answered">
  <recv request="REGISTER" />
  <send><![CDATA[
SIP/2.0 %1
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
</scenario>
)xml")
        .arg(statusLine);
}

} // namespace sippscenarios
