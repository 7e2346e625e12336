#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "chat/views/messages/WABubbleRow.h"
#include "chat/views/messages/WAFileOpening.h"
#include "model/ConversationMessage.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMessageBox;
class Spinner;
class WAChatViewModel;
class WAMessageDelegate;
class WAMessageListModel;
class WAMessageListView;
class WAVoiceNoteView;
class WAWallpaper;
struct WAMessageRow;

// The messages of one chat: a model with a painting delegate, sticky day
// pills, the unread divider and the end marker; no widget per message
// (voice notes on screen excepted, which play).
class WAMessageList final : public QWidget {
    Q_OBJECT

public:
    WAMessageList(WAChatViewModel &vm, const WAChatScreenServices &services, QWidget *parent = nullptr);
    ~WAMessageList() override;

    bool atBottom() const { return m_atBottom; }
    int newWhileScrolled() const { return m_newWhileScrolled; }
    bool didInitialScroll() const { return m_didInitialScroll; }
    bool dropTargeted() const { return m_dropTargeted; }
    // The first positioning: the unread divider at the top, else the end.
    void initialScroll();
    void scrollToBottom(bool animated);

    // ---- what the rows show and do (the row's id: WAMessageItem::id()) ----
    WAMessageListModel &model() const { return *m_model; }
    WAMessageListView &view() const { return *m_view; }
    WAMessageDelegate &delegate() const { return *m_delegate; }
    QAbstractButton *jumpButton() const;
    // Where a cell of a row is on the viewport now; empty when not on screen.
    QRect cellRect(const QString &rowId, WABubbleRow::CellKind kind, int attachment = -1) const;
    QRect failedButtonRect(const QString &rowId) const;
    QList<WABubbleRow::MenuEntry> menuFor(const QString &rowId) const;
    void trigger(const QString &rowId, const WABubbleRow::MenuEntry &entry);
    // The message's own media: the viewer for a picture, else its address or bytes.
    void openMedia(const ConversationMessage &message);
    void openAttachment(const QString &rowId, int attachment);
    void saveAttachment(const QString &rowId, int attachment);
    std::optional<QString> openError(qint64 attachmentId) const;
    std::optional<qint64> openingId() const { return m_openingId; }
    WAVoiceNoteView *voiceNote(const QString &rowId, int attachment = -1) const;

    // How files reach the desktop (false: no application took it) and where
    // a copy goes; tests replace them.
    void setDesktopOpener(std::function<bool(const QUrl &)> opener) { m_openExternally = std::move(opener); }
    // The offer of a copy shown when nothing on the desktop opens a file.
    QMessageBox *copyOffer() const;
    // Returns the chosen path, empty when the agent cancelled.
    void setSavePathChooser(std::function<QString(const QString &suggestedName)> chooser)
    {
        m_chooseSavePath = std::move(chooser);
    }
    std::function<QString(const QString &suggestedName)> savePathChooser() const { return m_chooseSavePath; }

    static constexpr int jumpTrailing = 18;
    static constexpr int jumpBottom = 12;

Q_SIGNALS:
    void atBottomChanged(bool atBottom);
    void newWhileScrolledChanged(int count);
    // A failed outgoing message was clicked: the pane asks what to do.
    void failedMessageClicked(const ConversationMessage &message);
    void retryRequested(const ConversationMessage &message);
    void discardRequested(const ConversationMessage &message);
    // An image message was opened: the pane shows the photo viewer.
    void imageOpened(const ConversationMessage &message);
    // Files dropped on the list; the pane sends them.
    void filesDropped(const QList<QUrl> &urls);
    void dropTargetedChanged(bool targeted);
    // A save or open finished (tests wait for it).
    void fileActionFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    void onMessagesChanged();
    void scrollToInitialPosition();
    void updateAtBottom();
    void setAtBottom(bool value);
    void setNewWhileScrolled(int value);
    void setDropTargeted(bool value);
    void placeOverlays();
    void updateContext();
    void syncVoiceNotes();
    void paintPinnedDay(QPainter &painter);
    QString dropTitle() const;

    const WAMessageRow *rowById(const QString &id) const;
    QRect rowRect(const QString &rowId) const;
    void clickRow(int row, QPointF at);
    void menuForRow(int row, QPointF at, QPoint global);
    QString toolTipFor(int row, QPointF at) const;
    std::optional<QUrl> directURL(const ConversationMessage &message) const;

    // Media of the cells.
    void paintThumb(QPainter &painter, const QRectF &rect, const WAMessageRow &row, int attachment);
    void paintDocument(QPainter &painter, const QRectF &rect, const WAMessageRow &row, int attachment);
    void paintVoice(QPainter &painter, const QRectF &rect, const WAMessageRow &row, int attachment);
    void requestThumbnail(const QString &rowId, const ChatAttachment &attachment);
    void requestRemote(const QString &rowId, const QUrl &url);
    void repaintRow(const QString &rowId);
    void keepSpinning();

    // Files handed out: opened by the desktop when their kind allows, else
    // offered as a copy. The file work runs on the background jobs; the rest
    // follows when its result is back.
    void handOff(const QString &path, std::optional<qint64> attachmentId);
    void handOffAs(wa::FileHandOff how, const QString &path, std::optional<qint64> attachmentId);
    void openAddress(const QUrl &url, bool mayOpen);
    void saveCopy(const QString &path, std::optional<qint64> attachmentId);
    // Nothing on the desktop opens the file: says so and offers a copy.
    void offerCopy(const QString &path, std::optional<qint64> attachmentId);
    void setOpenError(qint64 attachmentId, const QString &text);
    void clearOpenError(qint64 attachmentId);
    // Bubbles whose cells changed height (a card now showing an error, a
    // note now saying why it cannot play) are laid out again; a list at its
    // end stays there.
    void relayout(const std::function<bool(const WAMessageRow &)> &affected);
    void followVoiceFailures();

    WAChatViewModel &m_vm;
    WAChatScreenServices m_services;
    WAWallpaper *m_wallpaper;
    WAMessageListView *m_view;
    WAMessageListModel *m_model;
    WAMessageDelegate *m_delegate;
    QAbstractButton *m_jump;
    QWidget *m_dropOverlay;
    Spinner *m_spinner;
    QVariantAnimation m_scroll;
    // Turns the spinners of busy cells while any is on screen.
    QTimer m_spin;
    int m_spinAngle = 0;
    bool m_busyPainted = false;

    bool m_atBottom = true;
    int m_newWhileScrolled = 0;
    bool m_didInitialScroll = false;
    bool m_dropTargeted = false;
    bool m_followingEnd = false;
    bool m_positioning = false;
    qsizetype m_messageCount = 0;

    std::optional<qint64> m_openingId;
    QHash<qint64, QString> m_openErrors;
    // Thumbnails by attachment key, failures by the same key, requests under way.
    QHash<QString, QImage> m_thumbs;
    QSet<QString> m_thumbFailed;
    QSet<QString> m_thumbLoading;
    QHash<QUrl, QImage> m_remote;
    QSet<QUrl> m_remoteFailed;
    QSet<QUrl> m_remoteLoading;
    QCache<QString, QImage> m_localPictures;
    QHash<QString, QPointer<WAVoiceNoteView>> m_voiceNotes;
    // The player's failure reasons the rows were last laid out with.
    QHash<QString, QString> m_voiceFailures;

    std::function<bool(const QUrl &)> m_openExternally;
    QPointer<QMessageBox> m_copyOffer;
    std::function<QString(const QString &)> m_chooseSavePath;
};
