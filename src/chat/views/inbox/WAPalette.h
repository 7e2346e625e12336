#pragma once

#include <QColor>

// The chat screens' own colours, made once from their hex values; two are
// the main window's theme colours and one is plain white.
namespace WAPalette {

const QColor &brandGreen();
const QColor &green();
const QColor &teal();
const QColor &chipSelectedFill();
const QColor &chipSelectedText();
const QColor &fieldFill();
const QColor &textPrimary();
const QColor &textSecondary();
const QColor &textTertiary();
const QColor &divider();
const QColor &wallpaper();
const QColor &outgoingBubble();
const QColor &incomingBubble();
const QColor &pillFill();
const QColor &systemPillFill();
const QColor &readTick();
const QColor &panelFill();
const QColor &rowSelected();
const QColor &rowHover();
const QColor &purple();
const QColor &orange();
// Single-use strokes and marks of the inbox's own views.
const QColor &keyCapStroke();
const QColor &avatarGrey();
const QColor &white();

} // namespace WAPalette
