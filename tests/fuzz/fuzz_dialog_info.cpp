// Busy-lamp NOTIFY bodies as a SIP peer may send them.
#include "FuzzInput.h"

#include "sip/DialogInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const DialogInfo info = parseDialogInfo(body);
    for (const BLFDialog &dialog : info.dialogs) {
        // Only lower-case ASCII words reach the lamp's rules.
        FUZZ_CHECK(!dialog.state.isEmpty());
        for (const QChar c : dialog.state)
            FUZZ_CHECK(c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    }
    // A blank body is no document and no error.
    if (body.trimmed().isEmpty())
        FUZZ_CHECK(info.isFullState && info.dialogs.isEmpty() && info.error.isEmpty());
    // The same input reads the same way twice.
    const DialogInfo again = parseDialogInfo(body);
    FUZZ_CHECK(again.dialogs == info.dialogs && again.isFullState == info.isFullState && again.error == info.error);
    return 0;
}
