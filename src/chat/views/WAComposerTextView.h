#pragma once

#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>
#include <QUrl>

#include <functional>

// The message editor of the chat composer: plain text that grows with its
// content between 22 and 150 points (then scrolls), sends on Return, breaks
// the line on Shift+Return or Alt+Return, shows a grey placeholder while
// empty, takes focus whenever the focus token changes, and hands pasted or
// dropped files and pictures to callbacks instead of inserting them.
class WAComposerTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 22;
    static constexpr int maximumHeight = 150;
    static constexpr int verticalInset = 3;

    struct Actions {
        std::function<void()> onSubmit;
        std::function<void(const QList<QUrl> &)> onAttachFiles;
        std::function<void(const QByteArray &)> onAttachImage;
        // The bound text and height, written back after edits and layout.
        std::function<void(const QString &)> onTextChanged;
        std::function<void(int)> onHeightChanged;
    };

    WAComposerTextView(int focusToken, Actions actions, QWidget *parent = nullptr);

    // The bound text: replaces the editor's unless an input-method
    // composition is open; the caret goes to the end.
    void setBoundText(const QString &text);
    // The bound height the composer holds now; a change of more than half a
    // point is written back on the next turn of the event loop.
    void setBoundHeight(int height);
    int boundHeight() const { return m_boundHeight; }
    void setPlaceholder(const QString &text);
    QString placeholder() const { return m_placeholder; }
    void setEditable(bool editable);
    // A new value takes keyboard focus on the next turn; the same value never.
    void setFocusToken(int token);

    // The height the editor wants for its text now.
    int wantedHeight() const;
    bool hasMarkedText() const { return m_marked; }

    // What a pasteboard holds for the composer: file URLs, or else picture bytes.
    struct Pasteboard {
        QList<QUrl> files;
        QByteArray image;
    };
    static Pasteboard read(const QMimeData *mime);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void runHeightRule();
    void insertPlain(const QMimeData *source);

    Actions m_actions;
    QString m_placeholder;
    int m_lastFocusToken;
    int m_boundHeight = minimumHeight;
    bool m_marked = false;
};
