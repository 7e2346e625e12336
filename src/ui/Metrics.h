#pragma once

#include <QMargins>
#include <QtGlobal>

// The shared measures, in logical pixels: spacings and margins, corner radii,
// the type scale and the sizes of recurring elements. Each token is named by
// its step, so a call site reads as the layout it gets; a value missing here
// is not on the scale.
namespace ui {

// Gaps between siblings and padding inside containers: 1-px steps to 12, 2-px steps to 24, then wider ones.
namespace Space {
inline constexpr int none = 0;
inline constexpr int s1 = 1;
inline constexpr int s2 = 2;
inline constexpr int s3 = 3;
inline constexpr int s4 = 4;
inline constexpr int s5 = 5;
inline constexpr int s6 = 6;
inline constexpr int s7 = 7;
inline constexpr int s8 = 8;
inline constexpr int s9 = 9;
inline constexpr int s10 = 10;
inline constexpr int s11 = 11;
inline constexpr int s12 = 12;
inline constexpr int s14 = 14;
inline constexpr int s16 = 16;
inline constexpr int s18 = 18;
inline constexpr int s20 = 20;
inline constexpr int s22 = 22;
inline constexpr int s24 = 24;
inline constexpr int s28 = 28;
inline constexpr int s30 = 30;
inline constexpr int s32 = 32;
inline constexpr int s36 = 36;
inline constexpr int s40 = 40;
inline constexpr int s60 = 60;
} // namespace Space

// Contents margins from the spacing scale: one on every side, or horizontal and vertical.
constexpr QMargins margins(int all) { return {all, all, all, all}; }
constexpr QMargins margins(int horizontal, int vertical) { return {horizontal, vertical, horizontal, vertical}; }

// Corner radii of rounded rectangles, cards and tiles; capsules and circles take half their height instead.
namespace Radius {
inline constexpr qreal r2 = 2;
inline constexpr qreal r3 = 3;
inline constexpr qreal r4 = 4;
inline constexpr qreal r5 = 5;
inline constexpr qreal r6 = 6;
inline constexpr qreal r7 = 7;
inline constexpr qreal r8 = 8;
inline constexpr qreal r9 = 9;
inline constexpr qreal r10 = 10;
inline constexpr qreal r12 = 12;
inline constexpr qreal r14 = 14;
inline constexpr qreal r16 = 16;
inline constexpr qreal r18 = 18;
inline constexpr qreal r20 = 20;
inline constexpr qreal r22 = 22;
} // namespace Radius

// The type scale, for ui::poppinsFont, ui::systemFont and ui::monospaceFont; the half steps matter where a
// size is scaled before the font rounds it to whole pixels.
namespace FontSize {
inline constexpr qreal f8 = 8;
inline constexpr qreal f8_5 = 8.5;
inline constexpr qreal f9_5 = 9.5;
inline constexpr qreal f10 = 10;
inline constexpr qreal f10_5 = 10.5;
inline constexpr qreal f11 = 11;
inline constexpr qreal f11_5 = 11.5;
inline constexpr qreal f12 = 12;
inline constexpr qreal f12_5 = 12.5;
inline constexpr qreal f13 = 13;
inline constexpr qreal f13_5 = 13.5;
inline constexpr qreal f14 = 14;
inline constexpr qreal f14_5 = 14.5;
inline constexpr qreal f15 = 15;
inline constexpr qreal f16 = 16;
inline constexpr qreal f17 = 17;
inline constexpr qreal f18 = 18;
inline constexpr qreal f19 = 19;
inline constexpr qreal f20 = 20;
inline constexpr qreal f26 = 26;
inline constexpr qreal f28 = 28;
inline constexpr qreal f30 = 30;
inline constexpr qreal f34 = 34;
inline constexpr qreal f38 = 38;
inline constexpr qreal f40 = 40;
inline constexpr qreal f58 = 58;
} // namespace FontSize

// Recurring elements: symbol glyph boxes, avatars, icon tiles, control heights, dividers and sheets.
namespace Size {
// The square a symbol is drawn in (ui::icon, SymbolView, spinners).
inline constexpr int icon8 = 8;
inline constexpr int icon9 = 9;
inline constexpr int icon10 = 10;
inline constexpr int icon11 = 11;
inline constexpr int icon12 = 12;
inline constexpr int icon13 = 13;
inline constexpr int icon14 = 14;
inline constexpr int icon15 = 15;
inline constexpr int icon16 = 16;
inline constexpr int icon17 = 17;
inline constexpr int icon18 = 18;
inline constexpr int icon19 = 19;
inline constexpr int icon20 = 20;
inline constexpr int icon22 = 22;
inline constexpr int icon24 = 24;
inline constexpr int icon26 = 26;
inline constexpr int icon30 = 30;
inline constexpr int icon32 = 32;
inline constexpr int icon34 = 34;
inline constexpr int icon40 = 40;

// Avatars: a list row's, a heading's, the call screen's and a contact's.
inline constexpr int avatarRow = 38;
inline constexpr int avatarLarge = 56;
inline constexpr int avatarHero = 76;

// A round icon button; the tile that leads a settings row; the larger tile or disc of a heading; the circle
// that leads a settings card.
inline constexpr int iconButton = 28;
inline constexpr int iconTile = 30;
inline constexpr int iconTileLarge = 40;
inline constexpr int iconCircle = 44;

// Heights: capsule buttons, pickers and compact list rows, text fields, and settings rows and wide buttons.
inline constexpr int compactButtonHeight = 24;
inline constexpr int buttonHeight = 30;
inline constexpr int pickerHeight = 28;
inline constexpr int compactRowHeight = 28;
inline constexpr int fieldHeight = 32;
inline constexpr int rowHeight = 44;

// A divider's thickness, and the width of a small modal sheet (a prompt, a transfer).
inline constexpr int hairline = 1;
inline constexpr int sheetWidth = 380;
} // namespace Size

} // namespace ui
