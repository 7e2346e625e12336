#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class CallerNames;
class PillButton;
class QLabel;

// The card of a ringing inbound call: a pulsing avatar, the caller's name
// and number, a note while this computer is silent, "Rechazar" and
// "Contestar". It only shows what it is given and calls the two actions.
class IncomingCallOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 340;

    IncomingCallOverlay(const CallerNames &names, QString callerNumber, std::optional<QString> callerName, bool isSilent,
                        std::function<void()> onAnswer, std::function<void()> onDecline, QWidget *parent = nullptr);

    // The announced name, else the phonebook's, else the number.
    static QString displayName(const CallerNames &names, const QString &callerNumber,
                               const std::optional<QString> &callerName);
    QString displayName() const { return displayName(m_names, m_number, m_name); }
    bool isSilent() const { return m_silent; }
    void setSilent(bool silent);

    PillButton *answerButton() const { return m_answer; }
    PillButton *declineButton() const { return m_decline; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *numberLabel() const { return m_numberLabel; }
    QLabel *silentNote() const { return m_note; }
    QWidget *silentChip() const { return m_chip; }
    bool pulsing() const { return m_pulse.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const CallerNames &m_names;
    QString m_number;
    std::optional<QString> m_name;
    bool m_silent;
    QWidget *m_avatarBox = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_numberLabel = nullptr;
    QWidget *m_chip = nullptr;
    QLabel *m_note = nullptr;
    PillButton *m_answer = nullptr;
    PillButton *m_decline = nullptr;
    QVariantAnimation m_pulse;
};
