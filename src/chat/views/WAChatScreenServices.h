#pragma once

#include "model/Conversation.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ChatAttachmentsService;
class Clock;
class RemoteImages;
class WAAudioPlayback;
class WAChatPrefs;
class WAChatViewModel;
class WAInboxStore;
class WAVoiceRecorder;

// What the chat's screens show and call: the application's single inbox,
// preferences, player and loaders, and the makers of each open chat's own
// objects. The application fills it once; tests fill what they use.
struct WAChatScreenServices {
    WAInboxStore *store = nullptr;
    WAChatPrefs *prefs = nullptr;
    WAAudioPlayback *playback = nullptr;
    RemoteImages *images = nullptr;
    ChatAttachmentsService *attachments = nullptr;
    Clock *clock = nullptr;

    // A new view model for a chat being opened; the view owns it.
    std::function<std::unique_ptr<WAChatViewModel>(const Conversation &)> makeChat;
    // A new voice-note recorder for a chat pane; the pane owns it.
    std::function<std::unique_ptr<WAVoiceRecorder>()> makeRecorder;
    // The address book's name for the conversation's contact; empty: none.
    std::function<std::optional<QString>(const Conversation &)> contactName;
    // Places a telephone call; empty: calling is not offered.
    std::function<void(const QString &number, const std::optional<QString> &name)> placeCall;
    // "https://" + the backend's host, against which a message's media path
    // is resolved; empty: media by path is not shown.
    std::function<QUrl()> backendURL;
};
