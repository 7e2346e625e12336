#pragma once

#include "ui/Theme.h"

#include <QColor>

// The chat pane's own colours and measures, named once for the header,
// banners and composer (each colour is built on first use).
namespace wa::pane {

inline const QColor &text() { static const QColor c = ui::colorFromHex(u"111B21"); return c; }
inline const QColor &secondaryText() { static const QColor c = ui::colorFromHex(u"667781"); return c; }
inline const QColor &iconGrey() { static const QColor c = ui::colorFromHex(u"8696A0"); return c; }
inline const QColor &bar() { static const QColor c = ui::colorFromHex(u"F0F2F5"); return c; }
inline const QColor &hairline() { static const QColor c = ui::colorFromHex(u"E9EDEF"); return c; }
inline const QColor &accentGreen() { static const QColor c = ui::colorFromHex(u"008069"); return c; }
inline const QColor &actionGreen() { static const QColor c = ui::colorFromHex(u"1DAA61"); return c; }
inline const QColor &badgeGreen() { static const QColor c = ui::colorFromHex(u"25D366"); return c; }
inline const QColor &assistantViolet() { static const QColor c = ui::colorFromHex(u"7B61C9"); return c; }
inline const QColor &alert() { static const QColor c = ui::colorFromHex(u"E74C3C"); return c; }
inline const QColor &alertWash() { static const QColor c = ui::colorFromHex(u"E74C3C", 0.08); return c; }
inline const QColor &waitingAmber() { static const QColor c = ui::colorFromHex(u"D9822B"); return c; }
inline const QColor &windowAmber() { static const QColor c = ui::colorFromHex(u"B57D13"); return c; }
inline const QColor &windowWash() { static const QColor c = ui::colorFromHex(u"FFF7E0"); return c; }
inline const QColor &translationWash() { static const QColor c = ui::colorFromHex(u"E7F6F2"); return c; }
inline const QColor &white() { static const QColor c(Qt::white); return c; }
inline const QColor &lockShadow() { static const QColor c(0, 0, 0, 84); return c; }

// Measures of the pane's parts, in logical pixels.
inline constexpr int headerHeight = 60;
inline constexpr int headerInset = 16;
inline constexpr int headerGap = 12;
inline constexpr int avatarSize = 40;
inline constexpr int headerButton = 32;
inline constexpr int infoPanelWidth = 300;
inline constexpr int infoPanelMs = 180;
inline constexpr int toastTop = 70;
inline constexpr int toastGap = 6;
inline constexpr int bannerInset = 16;
inline constexpr int capsuleHeight = 26;
inline constexpr int takeButtonWidth = 76;
inline constexpr int composerInsetX = 14;
inline constexpr int composerInsetY = 9;
inline constexpr int composerGap = 8;
inline constexpr int composerButtonWidth = 32;
inline constexpr int composerButtonHeight = 38;
inline constexpr int voiceButtonWidth = 34;
inline constexpr int sendButton = 36;
inline constexpr int recordingCircle = 52;
inline constexpr int lockLift = 48;

} // namespace wa::pane
