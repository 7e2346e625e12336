// Screenshot probe for the screenshot test under Xvfb: runs the application
// as usual and, a while after the main window's first paint, saves what the
// X server shows of the window, then quits.
//   corvalto-screenshot-probe OUT.png [DELAY_MS]
#include "app/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class ScreenshotProbe final : public QObject {
public:
    ScreenshotProbe(QString path, int delayMs, QWidget *window)
        : QObject(window), m_window(window), m_path(std::move(path)), m_delayMs(delayMs)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(m_delayMs, this, [this] { capture(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void capture()
    {
        QScreen *screen = m_window->screen();
        const QPixmap shot = screen ? screen->grabWindow(m_window->winId()) : QPixmap();
        const bool saved = !shot.isNull() && shot.save(m_path, "PNG");
        if (!saved)
            std::fprintf(stderr, "no se pudo guardar %s\n", qPrintable(m_path));
        QCoreApplication::exit(saved ? 0 : 1);
    }

    QWidget *m_window;
    QString m_path;
    int m_delayMs;
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("uso: corvalto-screenshot-probe SALIDA.png [ESPERA_MS]\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 1500;
    return runApplication(argc, argv, [&](QWidget &window) {
        window.installEventFilter(new ScreenshotProbe(path, delayMs, &window));
    });
}
