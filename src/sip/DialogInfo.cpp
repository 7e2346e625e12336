#include "sip/DialogInfo.h"

#include <QXmlStreamReader>

namespace {

// ASCII letters only, as the states are; anything else is no state.
bool isWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

// Inside a <dialog>: the text of its first <state> child, skipping the rest.
// Returns with the reader on the dialog's end element (or on an error).
QString readDialogState(QXmlStreamReader &xml)
{
    QString state;
    bool found = false; // only the first <state> counts
    while (xml.readNextStartElement()) {
        if (!found && xml.name() == QLatin1String("state")) {
            found = true;
            // Text only: a state holding elements is no state.
            state = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    return state;
}

} // namespace

DialogInfo parseDialogInfo(const QString &body)
{
    DialogInfo info;
    if (body.trimmed().isEmpty())
        return info;
    QXmlStreamReader xml(body);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("dialog-info")) {
        const QString documentState = xml.attributes().value(QLatin1String("state")).toString();
        if (isWord(documentState))
            info.isFullState = documentState.toLower() != QLatin1String("partial");
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("dialog")) {
                xml.skipCurrentElement();
                continue;
            }
            const QString id = xml.attributes().value(QLatin1String("id")).toString();
            const QString state = readDialogState(xml);
            if (xml.hasError())
                break;
            if (isWord(state))
                info.dialogs.append(BLFDialog{id, state.toLower()});
        }
    } else if (!xml.hasError()) {
        xml.raiseError(QStringLiteral("no es un documento dialog-info"));
    }
    if (xml.hasError())
        info.error = xml.errorString();
    return info;
}
