#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Clock;
class CommandPaletteOverlay;
class OperatorConsole;
class PaletteConsole;
class PaletteContacts;
class QWidget;

// Shows the command palette over `area` whenever the console holds a
// palette mode, with a short fade. A new mode (general, the own call, another
// PBX call) gets a new overlay and model; the same one keeps the open one.
class CommandPaletteHost final : public QObject {
    Q_OBJECT

public:
    CommandPaletteHost(OperatorConsole &console, PaletteConsole &paletteConsole, PaletteContacts &contacts,
                       Clock &clock, QWidget *area);

    // The palette open now; null while closed (also while a closed one fades out).
    CommandPaletteOverlay *overlay() const { return m_overlay; }
    // How long the palette takes to come and to go.
    static constexpr int fadeMs = 120;
    // "general", "transfer-own", "transfer-<call id>"; empty while closed.
    const QString &identity() const { return m_identity; }
    // Off while the window shows no signed-in screens (the pairing screen):
    // the console may still hold a palette mode, but none is shown.
    void setActive(bool active);

Q_SIGNALS:
    // The palette closed and the control that had the keys before is gone.
    void keysLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    OperatorConsole &m_console;
    PaletteConsole &m_paletteConsole;
    PaletteContacts &m_contacts;
    Clock &m_clock;
    QPointer<QWidget> m_area;
    QPointer<CommandPaletteOverlay> m_overlay;
    QPointer<QWidget> m_focusBefore;
    QString m_identity;
    bool m_active = true;
};
