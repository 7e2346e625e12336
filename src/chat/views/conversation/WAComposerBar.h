#pragma once

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

class CircleIconButton;
class PlainButton;
class QMenu;
class WAComposerTextView;
class WAComposerTrailing;
class WAEmojiPalette;
class WARecordingBar;
class WAVoiceButton;
class WAVoiceKnob;
class WhatsAppConversationView;

// The composer row of a chat that is not closed: the attach menu, the emoji
// button, the growing editor and one trailing button, the send button while
// there is text, else the press-and-hold voice-note button. While a note
// records, the recording bar takes the place of the attach menu, emoji
// button and editor. The text turning sendable or not eases the row into
// its other look. All state lives in the pane; this reads and writes it.
class WAComposerBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 clickMs = 350;
    static constexpr qreal cancelDrag = -120;
    static constexpr qreal lockDrag = -60;

    WAComposerBar(WhatsAppConversationView &view, QWidget *knobHost, QWidget *parent = nullptr);

    WAComposerTextView *editor() const { return m_editor; }
    PlainButton *attachButton() const { return m_attach; }
    PlainButton *emojiButton() const { return m_emoji; }
    CircleIconButton *sendButton() const { return m_send; }
    WAVoiceButton *voiceButton() const { return m_voice; }
    WAVoiceKnob *voiceKnob() const { return m_knob; }
    WARecordingBar *recordingBar() const { return m_recordingBar; }
    // The open attach menu or emoji palette (null while closed).
    QMenu *attachMenu() const;
    WAEmojiPalette *emojiPalette() const;
    void populateAttachMenu(QMenu &menu);
    // The emoji button's action: focus into the editor, then the palette.
    void openEmojiPalette();

    // The voice button's gesture (the button and tests report into these).
    void voiceMoved(QPointF translation);
    void voiceReleased();
    // Ends the note under way and sends it (release after holding, the
    // recording bar's send).
    void finishAndSend();
    QPointF recordDrag() const { return m_recordDrag; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void refresh();
    void refreshPlaceholder();
    void showAttachMenu();
    void placeKnob();
    QDateTime now() const;

    WhatsAppConversationView &m_view;
    QWidget *m_knobHost;
    PlainButton *m_attach;
    PlainButton *m_emoji;
    QWidget *m_editorBox;
    WAComposerTextView *m_editor;
    WARecordingBar *m_recordingBar = nullptr;
    CircleIconButton *m_send;
    WAVoiceButton *m_voice;
    WAComposerTrailing *m_trailing;
    // What the trailing place last showed the text as: sendable or not.
    std::optional<bool> m_shownCanSend;
    WAVoiceKnob *m_knob = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<WAEmojiPalette> m_palette;
    QPointF m_recordDrag;
    std::optional<QDateTime> m_pressStart;
    bool m_writingText = false;
};
