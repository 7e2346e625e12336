#pragma once

#include <QWidget>

class PlainButton;
class QLabel;
class QShortcut;
class Spinner;
class SymbolView;
class WhatsAppConversationView;

// The strips above the composer: the archived notice that replaces the
// composer of a closed chat, else (each while its condition holds, in this
// order) the team-wide close confirmation, the offer to take the chat, the
// closed 24-hour window with its template button, and the translation strip
// with its mode and language menus.
class WAConversationBanners final : public QWidget {
    Q_OBJECT

public:
    explicit WAConversationBanners(WhatsAppConversationView &view, QWidget *parent = nullptr);

    QWidget *archivedStrip() const { return m_archived; }
    QWidget *closeBanner() const { return m_close; }
    QWidget *takeBanner() const { return m_take; }
    QWidget *windowBanner() const { return m_window; }
    QWidget *translationStrip() const { return m_translation; }
    PlainButton *cancelCloseButton() const { return m_cancelClose; }
    PlainButton *confirmCloseButton() const { return m_confirmClose; }
    PlainButton *takeButton() const { return m_takeButton; }
    PlainButton *templateButton() const { return m_templateButton; }
    PlainButton *modeButton() const { return m_modeButton; }
    PlainButton *languageButton() const { return m_languageButton; }
    PlainButton *translationOffButton() const { return m_translationOff; }
    // The strips shown now, top to bottom.
    QList<QWidget *> shownBanners() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Keeps the close armed while the agent is at its banner.
    void followCloseHold();
    QWidget *buildArchived();
    QWidget *buildClose();
    QWidget *buildTake();
    QWidget *buildWindow();
    QWidget *buildTranslation();
    void refresh();
    void refreshTranslation();
    void showModeMenu();
    void showLanguageMenu();

    WhatsAppConversationView &m_view;
    QWidget *m_archived;
    QWidget *m_close;
    QLabel *m_closeText = nullptr;
    PlainButton *m_cancelClose = nullptr;
    PlainButton *m_confirmClose = nullptr;
    bool m_closeHeld = false;
    QWidget *m_take;
    SymbolView *m_takeSymbol = nullptr;
    QLabel *m_takeText = nullptr;
    PlainButton *m_takeButton = nullptr;
    Spinner *m_takeSpinner = nullptr;
    QWidget *m_window;
    PlainButton *m_templateButton = nullptr;
    QWidget *m_translation;
    PlainButton *m_modeButton = nullptr;
    QLabel *m_sendingNote = nullptr;
    QLabel *m_sendingDot = nullptr;
    QLabel *m_customer = nullptr;
    SymbolView *m_customerArrows = nullptr;
    PlainButton *m_languageButton = nullptr;
    Spinner *m_translating = nullptr;
    PlainButton *m_translationOff = nullptr;
};
