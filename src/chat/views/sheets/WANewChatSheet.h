#pragma once

#include "chat/views/WAChatScreenServices.h"

#include <QDialog>

#include <functional>
#include <optional>

class PillButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SheetHeader;
class Spinner;

// The sheet that starts a WhatsApp chat with a number; onOpened gets the
// conversation's id once the inbox holds it, and the opener closes the sheet.
//
// "Cancelar" (or Escape) closes it at any time; a start still on its way
// then goes on at the backend, and a chat it started still reaches onOpened:
// a first message that went out never goes unseen.
class WANewChatSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;
    // A number without "+" or "00" is Spanish.
    static constexpr QStringView defaultCountryCode = u"34";

    WANewChatSheet(const WAChatScreenServices &services, std::function<void(qint64)> onOpened,
                   QWidget *parent = nullptr);

    // More than eight digits, a first message that is not blank, nothing on its way.
    bool canSend() const;
    bool isSending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    // Starts the chat (the send button and Return).
    void send();
    // The number as the backend takes it.
    static QString normalisedPhone(const QString &typed);
    // More than eight numerals (digits of any script, fractions...) among the
    // typed characters.
    static bool hasEnoughDigits(const QString &typed);

    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *messageField() const { return m_message; }
    PillButton *sendButton() const { return m_send; }
    PillButton *cancelButton() const { return m_cancel; }
    SheetHeader *header() const { return m_header; }

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSending(bool sending);
    void setError(std::optional<QString> error);
    void refresh();
    void finish(std::optional<qint64> id, std::optional<QString> error);

    WAChatScreenServices m_services;
    std::function<void(qint64)> m_onOpened;
    SheetHeader *m_header;
    QLineEdit *m_phone;
    QLineEdit *m_name;
    QPlainTextEdit *m_message;
    QWidget *m_errorRow;
    QLabel *m_errorText;
    PillButton *m_cancel;
    PillButton *m_send;
    Spinner *m_spinner;
    bool m_sending = false;
    std::optional<QString> m_error;
    // Each send and each cancel moves it on: an answer of an older one no
    // longer touches the sheet.
    quint64 m_attempt = 0;
};
