#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class PlainButton;
class QMenu;
class WAAvatar;
class WAPaneLabel;
class WhatsAppConversationView;

// The chat's top bar: who the chat is with and in what state, the call and
// side-panel buttons and the more-options menu with the chat's actions, its
// translation mode and the agent's own language. Stateless: every redraw
// and every opening of a menu reads the pane, its view model and the store.
class WAConversationHeader final : public QWidget {
    Q_OBJECT

public:
    explicit WAConversationHeader(WhatsAppConversationView &view, QWidget *parent = nullptr);

    // Fills `menu` with the more-options entries as they stand now.
    void populateMenu(QMenu &menu);
    // The translation and language submenus, also used by the translation strip.
    static void populateModeMenu(QMenu &menu, WhatsAppConversationView &view);
    static void populateLanguageMenu(QMenu &menu, WhatsAppConversationView &view);
    static QString modeTitle(WhatsAppConversationView &view, int mode, bool withLanguage);

    QAbstractButton *contactButton() const { return m_contact; }
    PlainButton *callButton() const { return m_call; }
    // The side-panel button as it shows now ("info.circle" or "sidebar.right").
    PlainButton *infoButton() const;
    PlainButton *moreButton() const { return m_more; }
    // The open more-options menu (null while closed).
    QMenu *openMenu() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void showMenu();

    WhatsAppConversationView &m_view;
    QAbstractButton *m_contact;
    QWidget *m_avatarSlot;
    WAAvatar *m_avatar = nullptr;
    QString m_avatarName;
    WAPaneLabel *m_name;
    WAPaneLabel *m_subtitle;
    PlainButton *m_call;
    PlainButton *m_info;
    PlainButton *m_hide;
    PlainButton *m_more;
    QPointer<QMenu> m_menu;
};
