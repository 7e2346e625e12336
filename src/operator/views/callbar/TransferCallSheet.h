#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class OperatorService;
class SIPManager;
class TransferCallView;

// The own-call bar's sheet for handing the softphone call on: the calls
// screen's transfer view (number, extension picker, blind or attended)
// under its title. A blind transfer is the console's own (`transfer`), which
// announces its outcome; the sheet closes once it went out.
class TransferCallSheet final : public QDialog {
    Q_OBJECT

public:
    struct Services {
        SIPManager *sip = nullptr;
        OperatorService *service = nullptr;
        // The blind transfer of the own call; false when it was refused.
        std::function<bool(const QString &)> transfer;
    };

    TransferCallSheet(Services services, std::function<void()> onClose, QWidget *parent = nullptr);

    TransferCallView *transferView() const { return m_view; }
    // The blind transfer of the number typed or picked.
    void blind(const QString &number);

private:
    Services m_s;
    std::function<void()> m_onClose;
    TransferCallView *m_view = nullptr;
};
