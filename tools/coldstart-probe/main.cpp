// Cold-start probe for bench/scripts/cold-start.sh: runs the application as
// usual and, on the main window's first paint, prints the wall clock and,
// one second later, the resident memory, then quits.
#include "app/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

// For the cold-start script: on the main window's first paint, print the
// wall clock and, once settled, the resident memory, then quit.
class StartupProbe final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                timespec ts{};
                ::clock_gettime(CLOCK_REALTIME, &ts);
                std::printf("first-paint-ns=%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                std::fflush(stdout);
            });
            QTimer::singleShot(1000, this, [] {
                QFile status(QStringLiteral("/proc/self/status"));
                if (status.open(QIODevice::ReadOnly)) {
                    for (const QByteArray &line : status.readAll().split('\n')) {
                        if (line.startsWith("VmRSS:"))
                            std::printf("rss-kb=%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
                    }
                }
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    StartupProbe *probe = nullptr;
    const int status = runApplication(argc, argv, [&probe](QWidget &window) {
        probe = new StartupProbe(&window);
        window.installEventFilter(probe);
    });
    return status;
}
