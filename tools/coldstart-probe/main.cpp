// Cold-start probe for bench/scripts/cold-start.sh and vs-peers.sh: runs the
// application as usual and, when the main window first paints what the user
// came for (the signed-in screen's sidebar or the pairing card, not the bare
// background shown while the keychain is read), prints the wall clock and,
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

class StartupProbe final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen
            && (watched->inherits("MainSidebarView") || watched->inherits("CodeProvisionView"))) {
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
    const int status = runApplication(argc, argv, [&probe](QWidget &window, AppServices &) {
        probe = new StartupProbe(&window);
        // Every widget's paint passes here; the screens appear after the window.
        QCoreApplication::instance()->installEventFilter(probe);
    });
    return status;
}
