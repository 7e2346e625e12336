#pragma once

#include <QString>
#include <QStringView>

// The decimal digits of a text (Unicode category Nd, of any script), in
// order; plus signs, blanks, punctuation and letters are dropped. Phone
// numbers are compared through it.
QString digitsOnly(QStringView text);
