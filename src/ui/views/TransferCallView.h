#pragma once

#include "ui/views/ExtensionPickerList.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class SIPManager;

// A full-width button with a semibold title and an optional smaller line
// under it: filled in its tint, or bordered on white with its text in the
// tint. The transfer sheet's buttons.
class SheetButton final : public QAbstractButton {
    Q_OBJECT
public:
    SheetButton(const QString &title, const QString &subtitle, const QColor &tint, bool filled,
                QWidget *parent = nullptr);
    bool filled() const { return m_filled; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_subtitle;
    QColor m_tint;
    bool m_filled;
    bool m_hovering = false;
};

// Hands the current softphone call to another number: blind (at once, by the
// host through `onBlind`) or attended (a consultation call the engine runs
// while the first caller waits, then completed or abandoned). The screen
// follows the engine's attended-transfer state; the sheet never closes
// itself, it asks its host through `onBlind` and `onComplete`. The host
// hands it the tenant's extensions and calls refreshExtensions() when they
// change.
class TransferCallView final : public QWidget {
    Q_OBJECT

public:
    using Extensions = ExtensionPickerList::Extensions;
    using OwnNumber = ExtensionPickerList::OwnNumber;

    TransferCallView(SIPManager &sip, Extensions extensions, std::function<void(const QString &)> onBlind,
                     std::function<void()> onComplete, OwnNumber ownNumber = {}, QWidget *parent = nullptr);

    // Shows the picker while the tenant has users, with them as they are now.
    void refreshExtensions();

    QString transferNumber() const;
    void setTransferNumber(const QString &text);
    QString trimmedNumber() const;

    // 0: number entry, 1: consultation ringing, 2: talking to the target.
    int currentScreen() const;

    void startAttended();
    void blind();
    void cancel();
    void complete();
    void cancelConsultation();

    QLineEdit *numberField() const { return m_field; }
    ExtensionPickerList *picker() const { return m_picker; }
    SheetButton *attendedButton() const { return m_attended; }
    SheetButton *blindButton() const { return m_blind; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    SheetButton *completeButton() const { return m_complete; }
    QLabel *callingTitle() const { return m_callingTitle; }
    QLabel *connectedTitle() const { return m_connectedTitle; }
    // The engine's reason when completing failed; hidden otherwise.
    QLabel *completeError() const { return m_completeError; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildEntry();
    QWidget *buildCalling();
    QWidget *buildConnected();
    void follow();
    void refreshButtons();

    SIPManager &m_sip;
    Extensions m_extensions;
    std::function<void(const QString &)> m_onBlind;
    std::function<void()> m_onComplete;
    OwnNumber m_ownNumber;

    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_pickerHost = nullptr;
    ExtensionPickerList *m_picker = nullptr;
    SheetButton *m_attended = nullptr;
    SheetButton *m_blind = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QLabel *m_callingTitle = nullptr;
    QLabel *m_connectedTitle = nullptr;
    SheetButton *m_complete = nullptr;
    QLabel *m_completeError = nullptr;
};
