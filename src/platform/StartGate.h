#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

// Holds work that can wait until the window has been painted (the first
// network exchanges: bringing up TLS costs the start a frame's time). Open
// unless someone holds it, so code run without a window never waits.
class StartGate final : public QObject {
    Q_OBJECT

public:
    explicit StartGate(QObject *parent = nullptr);

    // The gate of the process's first network exchanges.
    static StartGate &network();

    bool isOpen() const { return m_open; }
    void hold();
    void open();

    // Resumes at once when open, else once open() is called.
    [[nodiscard]] QCoro::Task<> whenOpen();

Q_SIGNALS:
    void opened();

private:
    bool m_open = true;
};
