#include "calls/views/VideoSurface.h"

#include "sip/SIPManager.h"

#include <QShowEvent>

namespace {
// The surface of each kind the engine draws into now: a surface going away
// after a newer one was shown must not take the newer one's place back.
QPointer<VideoSurface> &current(VideoSurface::Kind kind)
{
    static QPointer<VideoSurface> owners[2];
    return owners[kind == VideoSurface::Kind::remote ? 0 : 1];
}
} // namespace

VideoSurface::VideoSurface(SIPManager &sip, Kind kind, QWidget *parent) : QWidget(parent), m_sip(&sip), m_kind(kind)
{
    setObjectName(kind == Kind::remote ? QStringLiteral("remoteVideo") : QStringLiteral("previewVideo"));
    // Its own window, so the engine can draw into it; the ancestors stay
    // ordinary widgets. Qt never paints it: the picture is the engine's.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMinimumSize(2, 2);
}

VideoSurface::~VideoSurface()
{
    detach();
}

void VideoSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attach();
}

void VideoSurface::hideEvent(QHideEvent *event)
{
    detach();
    QWidget::hideEvent(event);
}

void VideoSurface::attach()
{
    if (!m_sip)
        return;
    const quintptr id = quintptr(winId());
    if (id == m_registered)
        return;
    m_registered = id;
    current(m_kind) = this;
    if (m_kind == Kind::remote)
        m_sip->setRemoteVideoWindow(id);
    else
        m_sip->setPreviewWindow(id);
}

void VideoSurface::detach()
{
    if (!m_registered)
        return;
    m_registered = 0;
    QPointer<VideoSurface> &owner = current(m_kind);
    if (!m_sip || (owner && owner != this))
        return;
    owner = nullptr;
    // Back to the engine's own "nowhere" while no surface is shown.
    if (m_kind == Kind::remote)
        m_sip->setRemoteVideoWindow(0);
    else
        m_sip->setPreviewWindow(0);
}
