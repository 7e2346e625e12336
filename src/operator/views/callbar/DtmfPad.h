#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class OperatorConsole;
class QAbstractButton;
class QLabel;
class SIPManager;

// The floating dark tone keypad of the softphone call: the tones sent so
// far (the latest kept in view) with a close button, over twelve keys. A
// key sends its tone and adds it to the console's sent digits.
class DTMFPad final : public QWidget {
    Q_OBJECT
public:
    static QList<QStringList> standardKeys();
    DTMFPad(OperatorConsole &console, SIPManager *sip, QList<QStringList> keys = standardKeys(),
            QWidget *parent = nullptr);

    QAbstractButton *key(const QString &text) const;
    QAbstractButton *closeButton() const { return m_close; }
    // What the header shows: the digits, or the hint while none was sent.
    QString headerText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OperatorConsole &m_console;
    QPointer<SIPManager> m_sip;
    QList<QAbstractButton *> m_keys;
    QAbstractButton *m_close = nullptr;
    QLabel *m_sent = nullptr;
};

// Shows the keypad over the bottom-trailing corner of the window's content
// (20 from the trailing edge, 8 above the bottom of `anchor`, which ends
// where the call bar starts) while the console wants it and a softphone
// call is up or being placed; nothing otherwise.
class DTMFPadHost final : public QWidget {
    Q_OBJECT
public:
    DTMFPadHost(OperatorConsole &console, SIPManager *sip, QWidget *anchor, QWidget *parent);

    DTMFPad *pad() const { return m_pad; }
    bool isShowingPad() const { return m_pad && isVisible(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void place();

    OperatorConsole &m_console;
    QPointer<SIPManager> m_sip;
    QPointer<QWidget> m_anchor;
    DTMFPad *m_pad = nullptr;
};
