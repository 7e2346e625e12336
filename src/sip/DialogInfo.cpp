#include "sip/DialogInfo.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &documentStatePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(<dialog-info[^>]*\sstate="([A-Za-z]+)")re"));
    return pattern;
}

const QRegularExpression &dialogPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(<dialog(\s[^>]*)?>(.*?)</dialog>)re"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const QRegularExpression &idPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(\sid="([^"]*)")re"));
    return pattern;
}

const QRegularExpression &statePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(<state[^>]*>\s*([A-Za-z]+)\s*</state>)re"));
    return pattern;
}

// What \s is to the expressions above (no Unicode properties asked for).
bool isPatternSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Where the dialog pattern's search finds its last dialog. It follows that
// search start by start: a "<dialog" it goes into fails only when no '>'
// follows, or no "</dialog>" after that '>', and then so does every later
// one, each reading on to the end of the body. A NOTIFY over TCP can carry
// megabytes, and many such starts would cost the square of that; searching
// only up to here finds the same dialogs in time that grows with the size.
qsizetype dialogSearchEnd(const QString &body)
{
    const QLatin1String open("<dialog");
    const QLatin1String close("</dialog>");
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = body.indexOf(open, from);
        if (start < 0)
            return body.size();
        const qsizetype next = start + open.size();
        if (next >= body.size() || (body[next] != u'>' && !isPatternSpace(body[next]))) {
            from = start + 1;
            continue;
        }
        const qsizetype tagEnd = body.indexOf(u'>', next);
        const qsizetype closeAt = tagEnd < 0 ? -1 : body.indexOf(close, tagEnd + 1);
        if (closeAt < 0)
            return start;
        from = closeAt + close.size();
    }
}

} // namespace

DialogInfo parseDialogInfo(const QString &body)
{
    DialogInfo info;
    if (body.isEmpty())
        return info;
    if (const QRegularExpression &document = documentStatePattern(); document.isValid()) {
        const QRegularExpressionMatch match = document.match(body);
        info.isFullState = !(match.hasMatch() && match.captured(1).toLower() == QLatin1String("partial"));
    }
    const QRegularExpression &dialog = dialogPattern();
    const QRegularExpression &id = idPattern();
    const QRegularExpression &state = statePattern();
    if (!dialog.isValid() || !id.isValid() || !state.isValid())
        return info;
    QRegularExpressionMatchIterator dialogs = dialog.globalMatch(QStringView(body).first(dialogSearchEnd(body)));
    while (dialogs.hasNext()) {
        const QRegularExpressionMatch element = dialogs.next();
        const QRegularExpressionMatch word = state.match(element.capturedView(2));
        if (!word.hasMatch())
            continue;
        info.dialogs.append(
            BLFDialog{id.match(element.capturedView(1)).captured(1), word.captured(1).toLower()});
    }
    return info;
}
