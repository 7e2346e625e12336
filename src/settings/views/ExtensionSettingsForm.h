#pragma once

#include "ui/Metrics.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QString>

class ToggleSwitch;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;

// The form pieces the forwarding editor and the extension settings tabs are
// built from: white cards of rows with inset dividers, label-and-control
// rows, header cards with a master switch, and tinted notes.
namespace extform {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// "Poppins-SemiBold" 11 in the secondary colour, padded 4 at the sides.
QLabel *sectionLabel(const QString &text, QWidget *parent);
// Rows on white, radius 12, separated by dividers inset 16.
QWidget *card(const QList<QWidget *> &rows, QWidget *parent,
              QMargins rowPadding = {ui::Space::s16, ui::Space::s7, ui::Space::s16 - ui::Space::s3, ui::Space::s7});
// Label, stretch, control.
QWidget *toggleRow(const QString &title, ToggleSwitch *toggle, QWidget *parent);
QWidget *textFieldRow(const QString &title, QLineEdit *field, QWidget *parent);
QWidget *pickerRow(const QString &title, QComboBox *picker, QWidget *parent);
// The field alone across the row.
QWidget *fieldRow(QLineEdit *field, QWidget *parent);
// Borderless text field, "Poppins-Regular" 14, a brand underline while focused.
void styleField(QLineEdit *field, Qt::Alignment alignment, int maxWidth);
// A pop-up picker in the theme, `width` wide.
void stylePicker(QComboBox *picker, int width);
// Icon in a tinted circle, title and subtitle, the switch; on white, radius 12.
QWidget *switchCard(const QString &icon, const QColor &color, const QString &title, const QString &subtitle,
                    ToggleSwitch *toggle, QWidget *parent);
// A slim themed scroll bar instead of the stock one.
void styleScrollArea(QScrollArea *area);
// An empty rounded rectangle (radius 12) filled with `fill`, for rows laid on it.
QWidget *panel(const QColor &fill, QWidget *parent);
// Icon and text on the colour at 8 %, radius 12.
QWidget *noteRow(const QString &icon, const QColor &color, const QString &text, QWidget *parent);

} // namespace extform
