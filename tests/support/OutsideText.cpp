#include "support/OutsideText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

namespace outsidetext {

namespace {

QLabel *shownTip()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel *>(w);
    }
    return nullptr;
}

} // namespace

QLabel *toolTipAt(QWidget &widget, QPoint pos)
{
    // A tip still up (Qt hides it after a while) would read as this one's.
    if (QLabel *earlier = shownTip())
        earlier->hide();
    QHelpEvent help(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &help);
    return shownTip();
}

QString asMarkupServerShows(const QString &body)
{
    QTextDocument doc;
    doc.setHtml(body);
    return doc.toPlainText();
}

} // namespace outsidetext
