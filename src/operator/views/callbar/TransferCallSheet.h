#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class Clock;
class Notices;
class OperatorService;
class SIPManager;
class TransferCallView;

// The own-call bar's sheet for handing the softphone call on: the calls
// screen's transfer view (number, extension picker, blind or attended)
// under its title. A blind transfer is announced once its outcome is known:
// "Transferida a …" when the call went over, the failure otherwise.
class TransferCallSheet final : public QDialog {
    Q_OBJECT

public:
    struct Services {
        SIPManager *sip = nullptr;
        OperatorService *service = nullptr;
        Notices *notices = nullptr;
        Clock *clock = nullptr; // null: the system clock
        std::function<bool()> demoActive;
        std::function<std::optional<QString>(const QString &)> contactName;
    };

    // How long a blind transfer may take before it counts as not taken.
    static constexpr int kOutcomeTimeoutMs = 30'000;

    TransferCallSheet(Services services, std::function<void()> onClose, QWidget *parent = nullptr);

    TransferCallView *transferView() const { return m_view; }
    // The blind transfer of the number typed or picked.
    void blind(const QString &number);
    // The name a notice gives the number: the contact's, else the
    // extension's, else the number as typed.
    static QString targetLabel(const QString &number, const std::function<std::optional<QString>(const QString &)> &contact,
                               const OperatorService *service);

private:
    Services m_s;
    std::function<void()> m_onClose;
    TransferCallView *m_view = nullptr;
};
