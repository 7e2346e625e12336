// Busy-lamp NOTIFY bodies as a SIP peer may send them.
#include "FuzzInput.h"

#include "sip/DialogInfo.h"

#include <QRegularExpression>

namespace {

// The dialog elements as the expression alone finds them over the whole body
// (fine for the fuzzer's short inputs): the parser, which searches only as
// far as a dialog can still be found, must find the very same ones.
QList<BLFDialog> dialogsReadWhole(const QString &body)
{
    const QRegularExpression dialog(QStringLiteral(R"re(<dialog(\s[^>]*)?>(.*?)</dialog>)re"),
                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression id(QStringLiteral(R"re(\sid="([^"]*)")re"));
    const QRegularExpression state(QStringLiteral(R"re(<state[^>]*>\s*([A-Za-z]+)\s*</state>)re"));
    QList<BLFDialog> dialogs;
    QRegularExpressionMatchIterator it = dialog.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch element = it.next();
        const QRegularExpressionMatch word = state.match(element.captured(2));
        if (word.hasMatch())
            dialogs.append(BLFDialog{id.match(element.captured(1)).captured(1), word.captured(1).toLower()});
    }
    return dialogs;
}

} // namespace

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
    if (body.isEmpty())
        FUZZ_CHECK(info.isFullState && info.dialogs.isEmpty());
    FUZZ_CHECK(info.dialogs == dialogsReadWhole(body));
    // The same input reads the same way twice.
    const DialogInfo again = parseDialogInfo(body);
    FUZZ_CHECK(again.dialogs == info.dialogs && again.isFullState == info.isFullState);
    return 0;
}
