// Idle probe for bench/scripts/console-idle.sh: runs the application as usual
// in demo mode, puts the window in one state and, once it has settled, prints
// "ready" and keeps running with no input until it is ended (or LIFETIME_S
// seconds have passed).
//   corvalto-idle-probe STATE [LIFETIME_S]
// As a user meets it, the simulated PBX moving as it does in the demo (calls
// ring, are answered and end by themselves): opening (the panel as the
// application opens it, the welcome tips over it and the demo's call
// ringing), notips (the same once the tips are closed with "Entendido"),
// chats (the "Conversaciones" section).
// On a PBX that stands still (nothing rings, connects or ends by itself),
// tips closed: still-panel (nothing ringing), still-ringing (one call
// ringing: in the incoming tray with its bell, its line's card below the
// fold at the window's first size), still-hidden (another section chosen), still-minimised (the
// window minimised); clock (not the application: a bare Qt window of the same
// size whose one label changes every second, the least a visible clock costs
// on this X server).
#include "api/APIEndpoint.h"
#include "app/AppServices.h"
#include "app/Application.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "ui/ShellNavigation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPaintEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The time the first polls and the opening animations take to end.
constexpr int settleMs = 4000;

// What a window manager does to minimise a window, for a server without one:
// the window goes off screen and its WM_STATE says iconic.
void minimiseLikeAWindowManager(QWidget &window)
{
    window.showMinimized();
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *c = x11->connection();
    const auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t wmState = atom("WM_STATE");
    const quint32 iconic[2] = {3, XCB_NONE};
    xcb_unmap_window(c, id);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmState, wmState, 32, 2, iconic);
    xcb_flush(c);
}

// With CORVALTO_IDLE_SHOT=FILE.png, the window as the quiet time begins goes
// to that file.
// With CORVALTO_IDLE_PAINTS set, the quiet time's paint events by widget
// class and object name go to stderr at the end, with the area they painted
// in logical pixels: what still repaints, and how much of it. Set to "each",
// every paint and layout request is also written as it happens, with its
// time and the painted area's bounds in the window, and every move and
// resize with the widget's new geometry.
class PaintCensus final : public QObject {
public:
    explicit PaintCensus(QObject *parent)
        : QObject(parent), m_each(qEnvironmentVariable("CORVALTO_IDLE_PAINTS") == QLatin1String("each"))
    {
        m_time.start();
    }
    ~PaintCensus() override
    {
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
            std::fprintf(stderr, "paints %6d %10lld px %s\n", it.value().paints, it.value().area,
                         qPrintable(it.key()));
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            Count &count = m_counts[name(watched)];
            ++count.paints;
            const QRegion &region = static_cast<QPaintEvent *>(event)->region();
            for (const QRect &r : region)
                count.area += qint64(r.width()) * r.height();
            if (m_each && watched->isWidgetType()) {
                auto *w = static_cast<QWidget *>(watched);
                const QRect b = region.boundingRect().translated(w->mapTo(w->window(), QPoint()));
                std::fprintf(stderr, "%7lld paint %s %dx%d+%d+%d\n", m_time.elapsed(), qPrintable(name(watched)),
                             b.width(), b.height(), b.x(), b.y());
            }
        } else if (m_each && event->type() == QEvent::LayoutRequest) {
            std::fprintf(stderr, "%7lld layout %s\n", m_time.elapsed(), qPrintable(name(watched)));
        } else if (m_each && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                   && watched->isWidgetType()) {
            const QRect g = static_cast<QWidget *>(watched)->geometry();
            std::fprintf(stderr, "%7lld %s %s %dx%d+%d+%d\n", m_time.elapsed(),
                         event->type() == QEvent::Move ? "move" : "resize", qPrintable(name(watched)), g.width(),
                         g.height(), g.x(), g.y());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A widget without a name goes by its parent's too.
    static QString name(const QObject *o)
    {
        QString n = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
        if (o->objectName().isEmpty() && o->parent())
            n += QStringLiteral("in ") + QString::fromLatin1(o->parent()->metaObject()->className()) + QLatin1Char(' ')
                 + o->parent()->objectName();
        return n;
    }
    struct Count {
        int paints = 0;
        qint64 area = 0;
    };
    QMap<QString, Count> m_counts;
    QElapsedTimer m_time;
    bool m_each;
};

class IdleProbe final : public QObject {
public:
    IdleProbe(QString state, QWidget *window, AppServices &services)
        : QObject(window), m_state(std::move(state)), m_window(window), m_services(services)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->inherits("MainSidebarView")) {
            m_seen = true;
            // Every event passes here: out of the way before the quiet time.
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(settleMs, this, [this] { act(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void act()
    {
        ShellNavigation &navigation = m_services.console().navigation();
        if (m_state != QLatin1String("opening")) {
            // The plain panel, the first start's tips closed as "Entendido" does.
            m_services.layouts().markTipsSeen();
            navigation.setShowTips(false);
        }
        if (m_state == QLatin1String("still-hidden"))
            navigation.requestSection(SidebarItem::history);
        else if (m_state == QLatin1String("chats"))
            navigation.requestSection(SidebarItem::whatsapp);
        else if (m_state == QLatin1String("still-minimised"))
            minimiseLikeAWindowManager(*m_window);
        QTimer::singleShot(settleMs, this, [this] {
            // What the quiet time starts from, for a look.
            if (const QString shot = qEnvironmentVariable("CORVALTO_IDLE_SHOT"); !shot.isEmpty())
                m_window->grab().save(shot);
            if (qEnvironmentVariableIsSet("CORVALTO_IDLE_PAINTS"))
                QCoreApplication::instance()->installEventFilter(new PaintCensus(QCoreApplication::instance()));
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

    QString m_state;
    QWidget *m_window;
    AppServices &m_services;
    bool m_seen = false;
};

// A window of the application's size with one label that changes every
// second, and nothing else.
int bareClock(int argc, char **argv, int lifetime)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1440, 900);
    auto *label = new QLabel(QStringLiteral("0:00"), &window);
    label->setGeometry(700, 860, 60, 20);
    int seconds = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, label, [&] {
        ++seconds;
        label->setText(QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    });
    clock.start(1000);
    window.show();
    QTimer::singleShot(settleMs, &window, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(lifetime * 1000, &window, [] { QCoreApplication::exit(0); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const QString state = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    static const QStringList moving{QStringLiteral("opening"), QStringLiteral("notips"), QStringLiteral("chats")};
    static const QStringList still{QStringLiteral("still-panel"), QStringLiteral("still-ringing"),
                                   QStringLiteral("still-hidden"), QStringLiteral("still-minimised"),
                                   QStringLiteral("clock")};
    if (!moving.contains(state) && !still.contains(state)) {
        std::fputs("uso: corvalto-idle-probe opening|notips|chats|still-panel|still-ringing|still-hidden|"
                   "still-minimised|clock [SEGUNDOS]\n",
                   stderr);
        return 2;
    }
    const int lifetime = argc > 2 ? std::atoi(argv[2]) : 600;
    if (state == QLatin1String("clock"))
        return bareClock(argc, argv, lifetime);
    return runApplication(argc, argv, [&](QWidget &window, AppServices &services) {
        if (still.contains(state)) {
            // The PBX stands still from its first answer on: its opening
            // world has one call ringing, which the quiet states hang up.
            OperatorDemoData::Simulation &pbx = demo::installSimulatedBackends().operatorPanel();
            pbx.setFrozen(true);
            if (state != QLatin1String("still-ringing"))
                pbx.handle(APIEndpoint::operatorHangup(),
                           QJsonObject{{QStringLiteral("call_id"), QStringLiteral("c-202")}});
        }
        auto *probe = new IdleProbe(state, &window, services);
        QCoreApplication::instance()->installEventFilter(probe);
        QTimer::singleShot(lifetime * 1000, &window, [] { QCoreApplication::exit(0); });
    });
}
