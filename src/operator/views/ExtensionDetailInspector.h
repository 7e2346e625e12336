#pragma once

#include "operator/OperatorExtensionDTO.h"

#include <QWidget>

#include <functional>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// The side pane of the operator panel showing one extension in detail. It
// follows each poll through the service and keeps only the number.
class ExtensionDetailInspector final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        static Services production();
    };
    static constexpr int paneWidth = 360;

    ExtensionDetailInspector(Services services, const OperatorExtensionDTO &initialExt, std::function<void()> onClose,
                             QWidget *parent = nullptr);

    const QString &number() const { return m_initial.number; }
    // The extension as last polled, or as the pane was made when the poll lost it.
    OperatorExtensionDTO ext() const;

private:
    Services m_s;
    OperatorExtensionDTO m_initial;
    std::function<void()> m_onClose;
};
