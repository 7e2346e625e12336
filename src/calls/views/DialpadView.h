#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class ActivityLogManager;
class CallerNames;
class DialKeyButton;
class ElidingLabel;
class ExtensionBadge;
class OwnExtension;
class PaintedPressButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class SilentRingBanner;
class SilentRingManager;
class SilentRingToggleButton;
class SIPManager;
class ShellNavigation;
class SIPRegistrationState;

// The calls tab: on the left a dial column the user can widen or narrow
// (line status, number field, twelve keys, call and delete buttons, silent
// mode, the last call error and a hint); on the right the call history pane.
// Its keys only edit the number; the engine validates it when the call is
// placed. Return in an empty field answers a ringing call.
class DialpadView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        SIPManager *sip = nullptr;
        SilentRingManager *silent = nullptr;
        ActivityLogManager *log = nullptr;
        CallerNames *names = nullptr;          // the name a dialled number is placed with
        ShellNavigation *navigation = nullptr; // its dial requests focus the number field
        OwnExtension *own = nullptr;           // null: no extension shown
    };

    static constexpr int kMinColumnWidth = 280;
    static constexpr int kNarrowest = 300;
    static constexpr int kWidest = 400;
    static constexpr int kDefaultWidth = 340;
    static constexpr int kHistoryMinWidth = 400;

    explicit DialpadView(Services services, QWidget *parent = nullptr);

    // The pane beside the dial column (the call history); replaces the
    // placeholder, the view takes ownership.
    void setHistoryPane(QWidget *pane);
    QWidget *historyPane() const { return m_history; }

    QString number() const;
    void setNumber(const QString &number);
    bool canCall() const;
    QString statusText() const;
    static QString statusText(const SIPRegistrationState &state);
    // "Ext. 201 · Conectado": the window's subtitle while the pad is shown.
    QString subtitle() const;
    // The stored preference and the column's displayed maximum.
    double panelWidth() const { return m_panelWidth; }
    int columnMaximumWidth() const;

    void appendDigit(const QString &digit);
    void deleteLast();
    void dial();
    void handleReturn();
    void focusNumber();

    // The user dragging the column's edge by `dx` pixels from where the drag
    // began; `finishResize` ends the drag.
    void resizeBy(qreal dx);
    void finishResize();

    // An inbound softphone call ringing, not yet started, with the engine's
    // incoming flag set.
    static bool softphoneRinging(const SIPManager &sip);

    // For tests and screenshots.
    QLineEdit *numberField() const { return m_field; }
    PaintedPressButton *callButton() const { return m_call; }
    PaintedPressButton *deleteButton() const { return m_delete; }
    QList<DialKeyButton *> keys() const { return m_keys; }
    QWidget *errorBox() const { return m_errorBox; }
    QLabel *errorLabel() const { return m_errorText; }
    QWidget *resizeHandle() const { return m_handle; }
    QWidget *dialColumn() const { return m_column; }
    SilentRingBanner *silentBanner() const { return m_banner; }
    SilentRingToggleButton *silentButton() const { return m_silentButton; }
    ExtensionBadge *extensionBadge() const { return m_badge; }

Q_SIGNALS:
    void subtitleChanged(const QString &subtitle);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildColumn();
    QWidget *buildNumberField(QWidget *parent);
    QWidget *buildErrorBox(QWidget *parent);
    void refreshLine();
    void refreshCallButton();
    void refreshError();
    void applyColumnWidth();

    Services m_s;
    double m_panelWidth = kDefaultWidth;
    std::optional<double> m_dragStartWidth;

    QWidget *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_handle = nullptr;
    QPointer<QWidget> m_history;
    ExtensionBadge *m_badge = nullptr;
    ElidingLabel *m_status = nullptr;
    ElidingLabel *m_lineLabel = nullptr;
    SilentRingBanner *m_banner = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_placeholder = nullptr;
    QWidget *m_underline = nullptr;
    QList<DialKeyButton *> m_keys;
    SilentRingToggleButton *m_silentButton = nullptr;
    PaintedPressButton *m_call = nullptr;
    PaintedPressButton *m_delete = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    QString m_lastSubtitle;
};
