#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QList>
#include <QPalette>
#include <QStringView>

class QPainter;
class QRectF;

// The shared visual vocabulary: colours from hex, the named colours and
// gradients, the bundled faces and the card look. Every constant is built once.
namespace ui {

// "#RRGGBB" or "rrggbb", "RGB", "AARRGGBB"; any other length is opaque black.
QColor colorFromHex(QStringView hex);
QColor colorFromHex(QStringView hex, qreal opacity);
// The same colour with its alpha replaced.
QColor withOpacity(const QColor &color, qreal opacity);

namespace Color {
const QColor &brand();
const QColor &accent();
const QColor &brandDark();
const QColor &coral();
const QColor &success();
const QColor &warning();
const QColor &alert();
const QColor &sky();
const QColor &appBackground();
// Behind the wallboard in TV mode.
const QColor &tvBackground();
const QColor &surface();
const QColor &surfaceMuted();
const QColor &textPrimary();
const QColor &textSecondary();
const QColor &textTertiary();
const QColor &border();
const QColor &divider();
// With opacity.
const QColor &brandWash();
const QColor &brandTint();
const QColor &brandMuted();
const QColor &borderSoft();
const QColor &cardShadow();
// Notices of kind success.
const QColor &noticeSuccess();
} // namespace Color

namespace Hue {
const QColor &blue();
const QColor &cyan();
const QColor &coral();
const QColor &whatsappGreen();
const QColor &readBlue();
const QColor &purple();
const QColor &steelBlue();
const QColor &orange();
const QColor &navy();
const QColor &graphite();
const QColor &midnight();
const QColor &pine();
// The far ends of the success and alert gradients.
const QColor &teal();
const QColor &pink();
} // namespace Hue

// The colours that stand for a person (a chat's avatar, a sender's name).
namespace Avatar {
const QColor &jade();
const QColor &cerulean();
const QColor &violet();
const QColor &amber();
const QColor &rose();
const QColor &leaf();
const QColor &indigo();
const QColor &rust();
// All eight in their fixed order: a name's hash picks one by position.
const QList<QColor> &palette();
} // namespace Avatar

// The chat screens' own colours, shared by every chat view: the chat draws
// its text, hairlines and bars in these, not in the main window's; two are
// the main window's (brandGreen, readTick).
namespace WAPalette {
const QColor &brandGreen();
const QColor &green();
const QColor &teal();
const QColor &chipSelectedFill();
const QColor &chipSelectedText();
const QColor &fieldFill();
const QColor &textPrimary();
const QColor &textSecondary();
// Also the grey of ticks not yet read, unplayed voice notes and a muted
// chat's badge.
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
// Beyond the list above: marks, fills and shadows of single chat views.
// Behind the template picker's pages.
const QColor &sheetFill();
// The day and system pills' text and icons.
const QColor &pillText();
// A message that failed, and the panel's destructive rows.
const QColor &destructive();
const QColor &keyCapStroke();
const QColor &mediaPlaceholder();
const QColor &avatarGrey();
const QColor &wallpaperSymbol();
const QColor &errorWash();
const QColor &windowAmber();
const QColor &windowWash();
const QColor &translationWash();
const QColor &smsMark();
const QColor &pdfBadge();
const QColor &documentBadge();
const QColor &toastFill();
const QColor &photoBackdrop();
const QColor &cardShadow();
const QColor &cardStroke();
const QColor &bubbleShadow();
const QColor &pillShadow();
const QColor &mediaScrim();
const QColor &unreadBand();
const QColor &documentCard();
const QColor &mediaBadge();
const QColor &faintShadow();
const QColor &lockShadow();
const QColor &voicePlayed();
const QColor &recordingTimer();
const QColor &recordingDot();
} // namespace WAPalette

// In object coordinates, so one gradient fills any shape it is painted into.
namespace Gradient {
const QLinearGradient &brand();
const QLinearGradient &success();
const QLinearGradient &alert();
const QLinearGradient &dark();
} // namespace Gradient

enum class PoppinsFace { light = 0, regular = 1, medium = 2, semibold = 3, bold = 4 };

PoppinsFace poppinsFace(QFont::Weight weight);
// "Poppins-Light", "Poppins-Regular", "Poppins-Medium", "Poppins-SemiBold", "Poppins-Bold".
QString poppinsFaceName(PoppinsFace face);
// Family "Poppins" at the face's weight; sizes are logical pixels (fractions rounded).
QFont poppinsFont(QFont::Weight weight, qreal size);
// The bundled sans face (Roboto) and its monospaced cut (Roboto Mono) at a
// logical pixel size: the faces of texts set in "the system font".
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospaceFont(qreal size, QFont::Weight weight = QFont::Normal);
// Digits of equal width, where the face has them (Roboto's are by default).
QFont withTabularDigits(QFont font);

namespace Font {
const QFont &semibold18();
const QFont &semibold16();
const QFont &semibold14();
const QFont &regular14();
const QFont &medium14();
const QFont &regular13();
const QFont &medium13();
const QFont &regular12();
const QFont &regular11();
const QFont &regular10();
const QFont &semibold11();
const QFont &light26();
const QFont &semibold8_5();
const QFont &systemLight26();
const QFont &systemDigits16();
const QFont &systemMono11_5();
} // namespace Font

// The card look: a white rounded rectangle with a soft shadow (black 0.06,
// blur 12, 4 down) and a 0.5 hairline border inside its edge.
struct CardMetrics {
    static constexpr qreal shadowBlur = 12;
    static constexpr qreal shadowOffsetY = 4;
};
void paintCard(QPainter &painter, const QRectF &rect, qreal radius);
// A blurred copy of a rounded rectangle, cached by size.
void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur,
                     QPointF offset);

// The application's light palette, whatever the desktop's theme, with a
// visibly fainter disabled group for menus, fields and stock buttons.
QPalette appPalette();

// The application's version and build number, as the About sheet shows
// them; "1.0" and "1" when the application does not carry them.
QString appVersion();
QString appBuild();
// The name of the application property that carries the build number.
inline constexpr const char *appBuildProperty = "corvaltoBuild";

} // namespace ui
