#pragma once

#include <QPoint>
#include <QString>

class QLabel;
class QWidget;

// Text that comes from outside (a customer, a caller, a server) and holds
// markup, and where a user would see it: every place that shows such text
// must show it as written, never render it.
namespace outsidetext {

// Bold, and a picture of a local file, as a name or a message might carry.
inline const QString markup = QStringLiteral("<b>Ana</b><img src=/x>");

// The tooltip `widget` shows when the pointer rests at `pos` (its own
// coordinates); null when it shows none. Hide it with QToolTip::hideText().
QLabel *toolTipAt(QWidget &widget, QPoint pos);

// A notification body as a server that renders markup reads it.
QString asMarkupServerShows(const QString &body);

} // namespace outsidetext
