#pragma once

#include <QObject>
#include <QString>

#include <optional>

class OperatorService;

// The four facts of the operator service the panel screen chooses its view
// from; `online` only while the last answer is recent enough to be live.
struct PanelConnection {
    bool loaded = false;
    bool online = false;
    bool empty = true;
    std::optional<QString> error;

    static PanelConnection of(const OperatorService &service);
    bool operator==(const PanelConnection &) const = default;
};

// Follows the service and signals only when one of the four facts changed.
class PanelConnectionWatch final : public QObject {
    Q_OBJECT
public:
    explicit PanelConnectionWatch(OperatorService &service, QObject *parent = nullptr);

    const PanelConnection &value() const { return m_value; }

Q_SIGNALS:
    void changed(const PanelConnection &value);

private:
    void recheck();

    OperatorService &m_service;
    PanelConnection m_value;
};
