#pragma once

#include "ui/Theme.h"

// The chat pane's measures, named once for the header, banners and composer;
// its colours are the chat's palette (ui::WAPalette).
namespace wa::pane {

// Measures of the pane's parts, in logical pixels.
inline constexpr int headerHeight = 60;
inline constexpr int headerInset = 16;
inline constexpr int headerGap = 12;
inline constexpr int avatarSize = 40;
inline constexpr int headerButton = 32;
inline constexpr int infoPanelWidth = 300;
// The narrowest the chat keeps beside the contact panel; a narrower pane
// takes the panel over the chat instead.
inline constexpr int minConversationWidth = 380;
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
