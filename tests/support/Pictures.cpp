/*
 * Takes pictures of widgets and judges them by pixels, by painted texts and by geometry. For the
 * texts, drawnTexts() renders the widget tree into a device that keeps no pixels: its engine notes
 * each text with its ink box, visible part, colour, font and widget. showsText(), inkOf() and
 * textColour() look a text up in that list through matches(), while textsFit() walks all of it.
 * keep() holds Qt's animation clock while it grabs both scales, so that the pair shows one moment.
 * noOverlaps() and apart() compare widget rectangles without painting.
 */
#include "support/Pictures.h"

#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QAnimationDriver>
#include <QApplication>
#include <QBasicTimer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <QScrollBar>
#include <QScreen>
#include <QStackedLayout>
#include <QTextItem>
#include <QTextLayout>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace pictures {

namespace {

// Named by the test main's offscreen configuration.
const QString kScaleTwoScreen = QStringLiteral("scale-two");

// Drives Qt's animations as its own driver does, on the real clock every
// 16 ms, but can hold their clock still: while the two scales of one state
// are taken, nothing that turns or pulses on its own moves between them.
class HoldableAnimationDriver final : public QAnimationDriver {
public:
    // The first call installs the driver and it stays in place, so Qt's animations run on its
    // timer from then on, held or not.
    static HoldableAnimationDriver &installed()
    {
        // Kept for the process: Qt's animation timer holds on to it.
        static HoldableAnimationDriver *driver = [] {
            auto *d = new HoldableAnimationDriver;
            d->install();
            return d;
        }();
        return *driver;
    }

    // Holding twice keeps the first moment, and holds do not nest: a single release() sets the
    // clock going again.
    void hold()
    {
        if (!m_held) {
            m_held = true;
            m_heldAt = real();
        }
    }
    void release()
    {
        if (m_held) {
            m_held = false;
            // The time spent held is taken off for good, so animations go on from where they stood
            // instead of jumping. Held at 500 ms and released at 800, m_lost grows by 300 and
            // elapsed() still reads 500.
            m_lost += real() - m_heldAt;
        }
    }
    qint64 elapsed() const override { return (m_held ? m_heldAt : real()) - m_lost; }

protected:
    void start() override
    {
        m_clock.start();
        // m_heldAt and m_lost count from the start of m_clock, so they are reset along with it. If
        // the clock is held at this point, elapsed() stays 0 until release().
        m_heldAt = 0;
        m_lost = 0;
        QAnimationDriver::start();
        m_timer.start(16, Qt::PreciseTimer, this);
    }
    void stop() override
    {
        m_timer.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent *event) override
    {
        // The timer goes on ticking while the clock is held, but each advance() then reads the
        // same elapsed(), so nothing moves.
        if (event->timerId() == m_timer.timerId())
            advance();
        else
            QAnimationDriver::timerEvent(event);
    }

private:
    // Before the first start() the clock has no start time to measure from, and 0 stands in.
    qint64 real() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    QBasicTimer m_timer;
    QElapsedTimer m_clock;
    bool m_held = false;
    qint64 m_heldAt = 0;
    qint64 m_lost = 0;
};

// Layouts that depend on wrapped text settle in a few rounds.
void settle()
{
    // Resizing in one round can post new layout requests, which the next round takes up.
    // processEvents() also runs timers and pending replies, so the state of the widgets may change
    // here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Gives the class name, followed by the object name if there is one, as in "QLabel#title".
// Recorded widgets are held by QPointer, so a null means the widget has been deleted or that none
// was painting.
QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(gone)");
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += QLatin1Char('#') + w->objectName();
    return out;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x(), 0, 'f', 1).arg(r.y(), 0, 'f', 1).arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

// A face drawn from bitmaps (colour emoji) has no outlines to measure.
bool hasOutlines(const QRawFont &font)
{
    // Read once a face: a table is copied out whole.
    static QHash<QString, bool> known;
    // The size is left out of the key, since a face has the same tables at every size.
    const QString face = font.familyName() + QLatin1Char('/') + font.styleName();
    const auto it = known.constFind(face);
    if (it != known.cend())
        return *it;
    // Outlines live in one of these three tables, for TrueType and the two CFF formats. The space
    // in "CFF " belongs to the tag, which is four characters long.
    const bool outlines = !font.fontTable("glyf").isEmpty() || !font.fontTable("CFF ").isEmpty()
        || !font.fontTable("CFF2").isEmpty();
    known.insert(face, outlines);
    return outlines;
}

// The glyphs' outlines of `text` on the baseline at `at` (the font's tight
// bounding rect rounds each glyph's box out and reaches past a text that
// fits to the pixel). A bitmap face's glyphs add nothing and are never asked
// for an outline: Qt 6.4 then leaves the face at a size at which every glyph
// of it not yet cached is drawn as nothing, in every later picture.
QPainterPath outlineOf(const QPointF &at, const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QPainterPath outline;
    // A text with characters its font lacks is split into runs of several faces. Only when every
    // face has outlines may addText() see the whole text; otherwise the runs are added glyph by
    // glyph and those of bitmap faces are skipped.
    if (std::all_of(runs.cbegin(), runs.cend(), [](const QGlyphRun &run) { return hasOutlines(run.rawFont()); })) {
        outline.addText(at, font, text);
        return outline;
    }
    // Glyph positions count from the top of the laid-out line, while `at` lies on the baseline, so
    // the line's ascent is taken off.
    const QPointF origin = at - QPointF(0, line.ascent());
    for (const QGlyphRun &run : runs) {
        const QRawFont raw = run.rawFont();
        if (!hasOutlines(raw))
            continue;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            outline.addPath(raw.pathForGlyph(glyphs[i]).translated(origin + positions[i]));
    }
    return outline;
}

// Takes down the texts a widget tree paints, with the clip each met; every
// other drawing is dropped.
class TextRecorder final : public QPaintEngine {
public:
    // With every feature claimed, QPainter has no reason to emulate one, which could turn a text
    // into a path or a picture that this engine drops.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Nothing is copied here: drawTextItem() asks the painter itself for transform, clip, pen and
    // opacity.
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        QPainter *p = painter();
        // Includes the offset of the widget being rendered, so ink and baseline of all widgets are
        // in the root's coordinates and can be compared.
        const QTransform toDevice = p->deviceTransform();
        const QRectF ink = toDevice.mapRect(outlineOf(at, item.font(), text).boundingRect());
        // What can be seen of the ink is what is left after the system clip, the painter's own
        // clip and the edges of the device. An empty system clip means that none is set, not that
        // everything is hidden.
        QRegion shown(ink.toAlignedRect());
        if (!systemClip().isEmpty())
            shown &= systemClip();
        if (p->hasClipping())
            shown &= QRegion(toDevice.mapRect(p->clipBoundingRect()).toAlignedRect());
        shown &= QRegion(m_bounds);

        DrawnText out;
        out.text = text;
        out.ink = ink;
        out.baseline = toDevice.map(at).y();
        // A pixel of antialiased fringe at an edge is not a cut.
        const QRect core = ink.toAlignedRect().adjusted(1, 1, -1, -1);
        // Ink no more than 2 pixels wide or high has an empty core and counts as whole.
        out.whole = core.isEmpty() || (QRegion(core) - shown).isEmpty();
        qint64 area = 0;
        for (const QRect &r : shown)
            area += qint64(r.width()) * r.height();
        // An ink box of 40 by 10 with 30 columns showing gives 300 / 400 = 0.75. An empty box
        // gives 0 rather than a division by zero.
        const qint64 full = qint64(ink.toAlignedRect().width()) * ink.toAlignedRect().height();
        out.shownPart = full > 0 ? std::min(1.0, double(area) / double(full)) : 0.0;
        QColor colour = p->pen().color();
        // A pen of alpha 0.8 under a painter opacity of 0.5 is noted as 0.4. The opacity of
        // graphics effects comes on top later, in drawnTexts().
        colour.setAlphaF(colour.alphaF() * p->opacity());
        out.colour = colour;
        out.font = item.font();
        out.widget = m_painting;
        m_texts.append(out);
    }

    // Set by TextDevice. m_painting is set by PaintWatch and stays null when a painter is used
    // without a widget.
    QRect m_bounds;
    QPointer<QWidget> m_painting;
    QList<DrawnText> m_texts;
};

// Has a size and a resolution but no pixels, and gives QPainter the recorder as its engine.
class TextDevice final : public QPaintDevice {
public:
    TextDevice(QSize size, int dpiX, int dpiY) : m_size(size), m_dpiX(dpiX), m_dpiY(dpiY)
    {
        m_engine.m_bounds = QRect(QPoint(), size);
    }
    ~TextDevice() override = default;
    QPaintEngine *paintEngine() const override { return &m_engine; }
    TextRecorder &recorder() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Derived from the resolution so that both agree: 96 pixels at 96 dpi are 25.4 mm,
            // rounded to 25.
            return qRound(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / m_dpiY);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        // At a ratio of 1 device pixels are the widget's own units, so recorded boxes can be
        // compared with widget geometry directly.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return QPaintDevice::metric(metric);
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Mutable because paintEngine() is const but has to give out an engine that painting changes.
    mutable TextRecorder m_engine;
};

// Tells the recorder which widget is painting.
class PaintWatch final : public QObject {
public:
    // A filter on the application sees a paint event before the widget does, so m_painting is
    // right by the time the widget draws its texts.
    explicit PaintWatch(TextRecorder &recorder) : m_recorder(recorder) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            m_recorder.m_painting = static_cast<QWidget *>(watched);
        // False lets the event go on to the widget; true would leave it unpainted.
        return false;
    }

private:
    TextRecorder &m_recorder;
};

// Sets aside, while the texts are recorded, the graphics effects that leave
// a text as it reads: a shadow behind a card, and an opacity, which the
// texts' alpha takes over. Either would otherwise paint its widget as a
// picture with no texts in it; any other effect (a slide under way) still
// does.
class EffectsAside final {
public:
    explicit EffectsAside(QWidget &root)
    {
        // findChildren() gives only descendants, so the root is put in by hand.
        QList<QWidget *> all{&root};
        all.append(root.findChildren<QWidget *>());
        for (QWidget *w : std::as_const(all)) {
            QGraphicsEffect *effect = w->graphicsEffect();
            if (!effect || !effect->isEnabled())
                continue;
            qreal opacity = 1.0;
            if (const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(effect)) {
                // A mask fades different parts of the widget differently, which no single opacity
                // can express, so this effect stays on.
                if (fade->opacityMask().style() != Qt::NoBrush)
                    continue;
                opacity = fade->opacity();
            } else if (!qobject_cast<QGraphicsDropShadowEffect *>(effect)) {
                continue;
            }
            effect->setEnabled(false);
            m_aside.append({effect, w, opacity});
        }
    }
    ~EffectsAside()
    {
        // Only effects switched off by the constructor are in the list, so one that was already
        // off stays off. An effect deleted in the meantime reads as null.
        for (const Aside &a : std::as_const(m_aside)) {
            if (a.effect)
                a.effect->setEnabled(true);
        }
    }
    Q_DISABLE_COPY_MOVE(EffectsAside)

    // The opacity the set-aside effects give what `w` paints.
    qreal opacityOver(const QWidget *w) const
    {
        qreal out = 1.0;
        // Opacities of nested widgets multiply: 0.5 on a card and 0.5 on the panel around it leave
        // a label in the card 0.25.
        for (const Aside &a : m_aside) {
            if (a.widget && (a.widget == w || a.widget->isAncestorOf(w)))
                out *= a.opacity;
        }
        return out;
    }

private:
    struct Aside {
        QPointer<QGraphicsEffect> effect;
        QPointer<QWidget> widget;
        qreal opacity;
    };
    QList<Aside> m_aside;
};

// Wanted and painted texts both go through here before they are compared, so line breaks, doubled
// spaces and spaces at the ends make no difference.
QString normalised(const QString &text)
{
    QString out = text;
    out.replace(QChar::LineSeparator, QLatin1Char(' '));
    return out.simplified();
}

// Consecutive runs of one widget that together read `text`: runs on one
// baseline join as they are, lines join with a space.
QList<QList<qsizetype>> matches(const QList<DrawnText> &texts, const QString &text)
{
    const QString wanted = normalised(text);
    QList<QList<qsizetype>> out;
    // For "Missed call today" painted as "Missed call" with "today" below it, the start at 0 joins
    // both and matches as runs 0 and 1, while the start at 1 gives "today", which does not begin
    // the wanted text, and ends there. A start gives at most one match, and a match has at least
    // one run, so callers may use first().
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QString joined;
        QList<qsizetype> run;
        for (qsizetype j = i; j < texts.size(); ++j) {
            if (j > i && (texts[j].widget != texts[i].widget))
                break;
            // The previous run is the measure, not the first one, so that each new line of a
            // longer text adds its own space.
            if (j > i && std::abs(texts[j].baseline - texts[j - 1].baseline) >= 1.0)
                joined += QLatin1Char(' ');
            joined += texts[j].text;
            run.append(j);
            const QString sofar = normalised(joined);
            if (sofar == wanted) {
                out.append(run);
                break;
            }
            if (!wanted.startsWith(sofar))
                break;
        }
    }
    return out;
}

QString listOf(const QList<DrawnText> &texts)
{
    QStringList all;
    for (const DrawnText &t : texts) {
        // The list goes into failure messages; 40 texts keep those readable.
        if (all.size() == 40) {
            all.append(QStringLiteral("…"));
            break;
        }
        all.append(QLatin1Char('"') + t.text + QLatin1Char('"'));
    }
    return all.join(QStringLiteral(", "));
}

// Rows scrolled past a scroll area's edge are cut off by design: the ink
// reaches past its viewport's edge the way the area scrolls. (A text cut at
// an edge the area does not scroll is cut off.)
bool scrolledPast(const QWidget *w, const QWidget &root, const QRectF &ink)
{
    // Climbs until it meets a viewport, since a scroll area's content hangs below the viewport and
    // not directly below the area. The nearest scroll area alone decides; areas further out are
    // not asked.
    for (const QWidget *at = w; at && at != &root; at = at->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(at->parentWidget());
        if (!area || area->viewport() != at)
            continue;
        const QRectF viewport(at->mapTo(&root, QPoint(0, 0)), at->size());
        // Leaves out the same pixel of fringe as drawTextItem(), so that both agree on what is
        // cut.
        const QRectF core = ink.adjusted(1, 1, -1, -1);
        const bool down = area->verticalScrollBar()->maximum() > 0
            && (core.top() < viewport.top() || core.bottom() > viewport.bottom());
        const bool across = area->horizontalScrollBar()->maximum() > 0
            && (core.left() < viewport.left() || core.right() > viewport.right());
        return down || across;
    }
    return false;
}

// Widgets in nested layouts share one parent with those in the outer layout, so their geometries
// can be compared as they are. Spacers are neither widget nor layout and drop out.
void collectLayoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            out.append(w);
        else if (QLayout *inner = item->layout())
            collectLayoutWidgets(inner, out);
    }
}

// The widest gap of the three, not their sum: (10, 20, 30) against (14, 20, 21) gives 9. A
// tolerance therefore applies to each channel on its own.
int channelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString withoutMnemonics(QString text)
{
    // A doubled "&" stands for a real one and is parked as \x01 while the single ones go: "Save &&
    // &Close" becomes "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The whole texts a widget knows it shows: a text that ends in "…" and is
// one of them (or a line of one) is written so, not shortened.
QStringList knownTexts(const QWidget *w)
{
    QStringList out;
    if (!w)
        return out;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        out << label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        out << withoutMnemonics(button->text());
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        out << edit->text() << edit->placeholderText();
    if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    }
    if (const auto *menu = qobject_cast<const QMenu *>(w)) {
        // A menu text may carry its shortcut after a tab; only the part before it is the label.
        for (const QAction *a : menu->actions())
            out << withoutMnemonics(a->text().section(QLatin1Char('\t'), 0, 0));
    }
    out << w->accessibleName() << w->accessibleDescription() << w->toolTip() << w->windowTitle();
    for (QString &text : out)
        text = normalised(text);
    return out;
}

::testing::AssertionResult fitting(const QList<DrawnText> &texts, QWidget *root, const QStringList &ownEllipsis,
                                   const QStringList &mayElide)
{
    QStringList faults;
    for (const DrawnText &t : texts) {
        // Texts this faint, such as those fading in or out, are not judged at all.
        if (t.colour.alphaF() < 0.3)
            continue;
        const QString shown = normalised(t.text);
        // For "Invoice fr…" the widget's own texts are searched with the ellipsis, as proof that
        // it was written so, and mayElide without it, as "Invoice fr" must occur in a text that
        // may be shortened. ownEllipsis has to equal the painted text exactly.
        if (shown.endsWith(QChar(0x2026)) && !ownEllipsis.contains(t.text)) {
            const QString head = shown.chopped(1);
            const QStringList known = knownTexts(t.widget);
            const bool written = std::any_of(known.cbegin(), known.cend(),
                                             [&](const QString &full) { return full.contains(shown); });
            const bool allowed = std::any_of(mayElide.cbegin(), mayElide.cend(),
                                             [&](const QString &full) { return normalised(full).contains(head); });
            if (!written && !allowed)
                faults.append(QStringLiteral("\"%1\" elided by %2").arg(t.text, describe(t.widget)));
        }
        if (t.whole)
            continue;
        // Without a root there is no scroll area to excuse a cut, so any text that is not whole is
        // a fault.
        if (root && scrolledPast(t.widget, *root, t.ink))
            continue;
        faults.append(QStringLiteral("\"%1\" cut off (ink %2) by %3").arg(t.text, describe(t.ink), describe(t.widget)));
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString();
}

} // namespace

QScreen *scaleTwoScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->name() == kScaleTwoScreen)
            return screen;
    }
    return nullptr;
}

void atScaleTwo(QWidget &widget, const std::function<void()> &body)
{
    QScreen *two = scaleTwoScreen();
    // The body is not run in this case, so whatever it was to fill in stays empty; keep() then
    // also fails on the missing second picture.
    if (!two) {
        ADD_FAILURE() << "no scale-2 screen: the test main sets it up for the offscreen platform";
        return;
    }
    // A screen belongs to a window, so the whole window moves even if `widget` is a small part of
    // it, and goes back once the body is done.
    QWidget *window = widget.window();
    QScreen *was = window->screen();
    window->setScreen(two);
    settle();
    body();
    window->setScreen(was);
    settle();
}

Shots keep(QWidget &widget, const QString &folder, const QString &name, const QList<QWidget *> &moving)
{
    HoldableAnimationDriver &animations = HoldableAnimationDriver::installed();
    // The hold comes before settle(), which runs the event loop, and lasts until both grabs are
    // done; otherwise a spinner could turn between the two pictures and fail the comparison.
    animations.hold();
    settle();
    Shots shots;
    shots.one = widget.grab().toImage();
    atScaleTwo(widget, [&] { shots.two = widget.grab().toImage(); });
    animations.release();
    const QString dir = testpaths::artifactsDir() + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    // These checks report a failure but do not stop, so both pictures are tried and the shots
    // returned whatever goes wrong.
    EXPECT_TRUE(shots.one.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    EXPECT_TRUE(shots.two.save(dir + QLatin1Char('/') + name + QStringLiteral("-x2.png"))) << name.toStdString();
    QList<QRect> areas;
    // Areas are in the widget's own units, which are the pixels of the scale-1 picture in which
    // the comparison works.
    for (const QWidget *w : moving)
        areas.append(areaOf(widget, *w));
    EXPECT_TRUE(sameAtBothScales(shots, areas)) << name.toStdString();
    return shots;
}

::testing::AssertionResult sameAtBothScales(const Shots &shots, const QList<QRect> &moving)
{
    const QImage one = shots.one.convertToFormat(QImage::Format_RGB32);
    if (one.isNull())
        return ::testing::AssertionFailure() << "no scale-1 picture";
    if (shots.two.size() != one.size() * 2 || shots.two.devicePixelRatio() != 2.0) {
        return ::testing::AssertionFailure() << "the scale-2 picture is " << shots.two.width() << "x"
                                             << shots.two.height() << " at ratio " << shots.two.devicePixelRatio()
                                             << ", not twice " << one.width() << "x" << one.height();
    }
    const QImage down = shots.two.convertToFormat(QImage::Format_RGB32)
                            .scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Blocks the size of a short word, at half-block steps, compared by
    // their mean colour: text drawn at another resolution is hinted and
    // antialiased otherwise stroke by stroke (a bold line of text differs by
    // some 50 pixel by pixel) but keeps its block's mean within about 25,
    // where a missing, cut-off or moved word or icon takes it past 60.
    constexpr int block = 12;
    // Gives block starts half a block apart, then one flush with the end so that no rest is
    // missed: a length of 30 gives 0, 6, 12 and 18. A length below 12 gives only 0, and the block
    // is later clipped to the picture.
    const auto starts = [](int length) {
        QList<int> out;
        for (int at = 0; at + block < length; at += block / 2)
            out.append(at);
        out.append(std::max(0, length - block));
        return out;
    };
    double worst = 0;
    QPoint worstAt;
    for (const int by : starts(one.height())) {
        for (const int bx : starts(one.width())) {
            const QRect here = QRect(bx, by, block, block) & one.rect();
            // A block that so much as touches a moving area is skipped, which leaves a margin of
            // up to a block around it unchecked.
            if (std::any_of(moving.cbegin(), moving.cend(), [&](const QRect &m) { return m.intersects(here); }))
                continue;
            // The differences are summed with their sign, so a stroke that lies one pixel further
            // over cancels out within the block; only a change in its overall colour remains.
            double gap[3] = {0, 0, 0};
            for (int y = here.top(); y <= here.bottom(); ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(one.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(down.constScanLine(y));
                for (int x = here.left(); x <= here.right(); ++x) {
                    gap[0] += qRed(a[x]) - qRed(b[x]);
                    gap[1] += qGreen(a[x]) - qGreen(b[x]);
                    gap[2] += qBlue(a[x]) - qBlue(b[x]);
                }
            }
            // In a full block of 144 pixels, 23 that turn from black to white give 23 × 255 / 144
            // = 40.7 and fail the picture; 22 give 39.0 and pass.
            const double mean = (std::abs(gap[0]) + std::abs(gap[1]) + std::abs(gap[2]))
                / (3.0 * here.width() * here.height());
            // Only the worst block is kept, so the message points to the place that differs most.
            if (mean > worst) {
                worst = mean;
                worstAt = here.topLeft();
            }
        }
    }
    if (worst > 40.0) {
        return ::testing::AssertionFailure() << "at scale 2 the block of " << block << " at (" << worstAt.x() << ","
                                             << worstAt.y() << ") differs from scale 1 by " << worst
                                             << " in mean colour";
    }
    return ::testing::AssertionSuccess();
}

namespace {

// The steps in grey between neighbouring pixels, across and down: how many
// are visible at all, and how many of those are hard (a sharp edge from one
// pixel to the next) where the pair starts at an even or at an odd pixel.
struct Steps {
    qint64 visible = 0;
    // Indexed by whether the later pixel of the pair has an even or an odd coordinate. With
    // doubled pixels 0 and 1 are alike, as are 2 and 3, so the hard steps all fall at even places
    // and hard[1] stays 0.
    qint64 hard[2] = {0, 0};
};

Steps stepsOf(const QImage &image)
{
    constexpr int seen = 8;
    constexpr int sharp = 96;
    Steps out;
    // A step of 9 to 96 in grey is visible only; one above 96 counts as visible and as hard.
    const auto count = [&](int a, int b, int at) {
        const int step = std::abs(a - b);
        if (step > seen)
            ++out.visible;
        if (step > sharp)
            ++out.hard[at & 1];
    };
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *above = y > 0 ? reinterpret_cast<const QRgb *>(image.constScanLine(y - 1)) : nullptr;
        for (int x = 0; x < image.width(); ++x) {
            if (x > 0)
                count(qGray(line[x - 1]), qGray(line[x]), x);
            if (above)
                count(qGray(above[x]), qGray(line[x]), y);
        }
    }
    return out;
}

} // namespace

::testing::AssertionResult drawnAtFullResolution(const QImage &two)
{
    // Edges drawn at twice the pixels are sharp from one pixel to the next
    // wherever they fall. A picture blown up from scale 1 has no such edge
    // when smoothed, and when its pixels are doubled has them only between
    // the pairs, never inside one. Text and icons give a drawn picture some
    // 4 to 13 % of its visible steps as hard ones at either parity; a blown
    // up one none.
    const Steps steps = stepsOf(two.convertToFormat(QImage::Format_RGB32));
    // A nearly flat picture has no detail to tell by.
    if (steps.visible < 1000)
        return ::testing::AssertionSuccess();
    // The weaker parity decides, as it is the one a doubled picture leaves at 0. It needs at least
    // 2 % of the visible steps: 20 of 1000.
    const qint64 fewer = std::min(steps.hard[0], steps.hard[1]);
    if (fewer * 50 >= steps.visible)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "of its " << steps.visible << " visible steps between pixels only "
                                         << steps.hard[0] << " at even and " << steps.hard[1]
                                         << " at odd ones are sharp: a picture blown up from scale 1";
}

QList<DrawnText> drawnTexts(QWidget &root)
{
    // Laid out as shown, without running the event loop: a check must not
    // let a reply or a timer change what it checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The root's own resolution is passed on because fonts sized in points come out larger or
    // smaller with it, and the ink has to match what the screen shows.
    TextDevice device(root.size(), root.logicalDpiX(), root.logicalDpiY());
    // Stays alive to the end of the function: the effects must be off during the render, and
    // opacityOver() is needed after it.
    const EffectsAside effects(root);
    {
        PaintWatch watch(device.recorder());
        root.render(&device);
    }
    QList<DrawnText> texts = device.recorder().m_texts;
    // A label painted at full alpha under an effect of 0.4 ends up as 0.4, as it would look on
    // screen.
    for (DrawnText &t : texts)
        t.colour.setAlphaF(t.colour.alphaF() * effects.opacityOver(t.widget));
    return texts;
}

// No widget paints here, so the texts carry a null widget. matches() then sees them all as one
// widget's and may join any neighbouring ones.
QList<DrawnText> paintedTexts(QSize size, const std::function<void(QPainter &)> &paint)
{
    TextDevice device(size, 96, 96);
    {
        QPainter p(&device);
        paint(p);
    }
    return device.recorder().m_texts;
}

::testing::AssertionResult showsText(QWidget &root, const QString &text)
{
    return showsText(drawnTexts(root), text);
}

::testing::AssertionResult showsText(const QList<DrawnText> &texts, const QString &text)
{
    const QList<QList<qsizetype>> found = matches(texts, text);
    QString problem;
    // One good copy of the text is enough, even if others are faded or cut. When none is good, the
    // message tells of the last fault found.
    for (const QList<qsizetype> &run : found) {
        bool ok = true;
        for (qsizetype i : run) {
            const DrawnText &t = texts[i];
            if (!t.legible()) {
                problem = QStringLiteral("painted faded or hidden (alpha %1, %2 of it shown) by %3")
                              .arg(t.colour.alphaF())
                              .arg(t.shownPart)
                              .arg(describe(t.widget));
                ok = false;
            } else if (!t.whole) {
                problem = QStringLiteral("cut off: ink %1 by %2").arg(describe(t.ink), describe(t.widget));
                ok = false;
            }
        }
        if (ok)
            return ::testing::AssertionSuccess();
    }
    // Reached with no problem only if nothing matched. A painted "Invoice fr…" then explains a
    // missing "Invoice from Ana" better than a list of all texts does.
    if (problem.isEmpty()) {
        const QString wanted = normalised(text);
        for (const DrawnText &t : texts) {
            const QString shown = normalised(t.text);
            if (shown.endsWith(QChar(0x2026)) && wanted.startsWith(shown.chopped(1)))
                problem = QStringLiteral("elided to \"%1\" by %2").arg(t.text, describe(t.widget));
        }
    }
    if (problem.isEmpty())
        problem = QStringLiteral("not painted; painted: ") + listOf(texts);
    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" " << problem.toStdString();
}

::testing::AssertionResult showsNoText(QWidget &root, const QString &text)
{
    return showsNoText(drawnTexts(root), text);
}

::testing::AssertionResult showsNoText(const QList<DrawnText> &texts, const QString &text)
{
    // A text painted too faintly or hidden counts as not shown, but a single legible piece of a
    // match is enough to fail.
    for (const QList<qsizetype> &run : matches(texts, text)) {
        for (qsizetype i : run) {
            if (texts[i].legible()) {
                return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is painted by "
                                                     << describe(texts[i].widget).toStdString() << " at "
                                                     << describe(texts[i].ink).toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Joins the boxes of all lines of the first match whose first piece is legible. The result is in
// the root's coordinates, and empty when there is no such match.
QRect inkOf(QWidget &root, const QString &text)
{
    const QList<DrawnText> texts = drawnTexts(root);
    for (const QList<qsizetype> &run : matches(texts, text)) {
        QRectF ink;
        for (qsizetype i : run)
            ink |= texts[i].ink;
        if (texts[run.first()].legible())
            return ink.toAlignedRect();
    }
    return {};
}

QColor textColour(QWidget &root, const QString &text)
{
    return textColour(drawnTexts(root), text);
}

// Takes the colour of the match's first piece, even if later ones differ. With no legible match
// the colour is invalid, which near() reports as missing.
QColor textColour(const QList<DrawnText> &texts, const QString &text)
{
    const QList<QList<qsizetype>> found = matches(texts, text);
    for (const QList<qsizetype> &run : found) {
        if (texts[run.first()].legible())
            return texts[run.first()].colour;
    }
    return {};
}

::testing::AssertionResult textsFit(QWidget &root, const QStringList &ownEllipsis, const QStringList &mayElide)
{
    return fitting(drawnTexts(root), &root, ownEllipsis, mayElide);
}

::testing::AssertionResult textsFit(const QList<DrawnText> &texts, const QStringList &ownEllipsis,
                                    const QStringList &mayElide)
{
    return fitting(texts, nullptr, ownEllipsis, mayElide);
}


namespace {

// How wide a strip of `w` its ancestors up to `root` let show, side to
// side (a chip run past the edge of a strip that scrolls across shows a
// part of itself); a widget cut only at the top or bottom, as the rows of a
// list scrolled down are, counts as whole.
int shownWidth(const QWidget *w, const QWidget &root)
{
    // A chip 100 wide at x 250, in a strip 300 wide that starts at 0, covers 250 to 349. Clipped
    // to the strip's last column, 299, it shows 50.
    QRect shown(w->mapTo(&root, QPoint(0, 0)), w->size());
    const int full = shown.width();
    for (const QWidget *at = w->parentWidget(); at && at != &root; at = at->parentWidget()) {
        const QRect area(at->mapTo(&root, QPoint(0, 0)), at->size());
        shown.setLeft(std::max(shown.left(), area.left()));
        shown.setRight(std::min(shown.right(), area.right()));
    }
    shown.setLeft(std::max(shown.left(), 0));
    // QRect::right() is the last column inside, hence the 1 taken off the width.
    shown.setRight(std::min(shown.right(), root.width() - 1));
    return shown.width() < full ? std::max(0, shown.width()) : full;
}

} // namespace

::testing::AssertionResult labelsFit(QWidget &root, const QStringList &mayElide)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<DrawnText> painted = drawnTexts(root);
    // Matches both ways: a label may contain a text that may be shortened, as in "From: Ana", or
    // be just a part of one. Such labels and buttons are not measured at all.
    const auto data = [&mayElide](const QString &text) {
        const QString t = normalised(text);
        return std::any_of(mayElide.cbegin(), mayElide.cend(),
                           [&](const QString &m) { return !m.isEmpty() && (t.contains(normalised(m)) || normalised(m).contains(t)); });
    };
    QStringList faults;
    for (QWidget *w : root.findChildren<QWidget *>()) {
        // Visibility is asked relative to the root, so the check also works on a tree whose window
        // is not shown.
        if (!w->isVisibleTo(&root) || w->size().isEmpty())
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            if (label->text().trimmed().isEmpty() || data(label->text()))
                continue;
            // A wrapping label takes any width and grows downwards, so its height is the measure;
            // the others are measured by width. Both get one pixel of slack for rounding.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 1)
                    faults.append(QStringLiteral("\"%1\" needs %2 px of height, has %3 in %4")
                                      .arg(normalised(label->text())).arg(needed).arg(label->height()).arg(describe(w)));
            } else {
                const int needed = label->minimumSizeHint().width();
                if (needed > label->width() + 1)
                    faults.append(QStringLiteral("\"%1\" needs %2 px, has %3 in %4")
                                      .arg(normalised(label->text())).arg(needed).arg(label->width()).arg(describe(w)));
                else if (const int shown = shownWidth(w, root); shown > 0 && needed > shown + 1)
                    faults.append(QStringLiteral("\"%1\" needs %2 px, shows %3 in %4")
                                      .arg(normalised(label->text())).arg(needed).arg(shown).arg(describe(w)));
            }
            continue;
        }
        const auto *button = qobject_cast<const QAbstractButton *>(w);
        if (!button)
            continue;
        // Only the first line of a button's text is measured.
        const QString text = withoutMnemonics(button->text()).section(QLatin1Char('\n'), 0, 0);
        if (text.trimmed().isEmpty() || data(text))
            continue;
        // Measured in the font the button paints its text in.
        QFont font = button->font();
        // A style may paint the text in another font than font() tells, so the recorded one is
        // preferred. An elided text is matched by its beginning, with the ellipsis removed.
        for (const DrawnText &t : painted) {
            if (t.widget == w && normalised(text).startsWith(normalised(t.text).remove(QChar(0x2026)))) {
                font = t.font;
                break;
            }
        }
        const int needed = QFontMetrics(font).horizontalAdvance(text);
        // A button with a text for assistive tools only asks for less.
        if (button->sizeHint().width() < needed)
            continue;
        if (needed > button->width())
            faults.append(QStringLiteral("\"%1\" needs %2 px, has %3 in %4")
                              .arg(normalised(text)).arg(needed).arg(button->width()).arg(describe(w)));
        else if (const int shown = shownWidth(w, root); shown > 0 && needed > shown + 1)
            faults.append(QStringLiteral("\"%1\" needs %2 px, shows %3 in %4")
                              .arg(normalised(text)).arg(needed).arg(shown).arg(describe(w)));
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString();
}

::testing::AssertionResult noOverlaps(QWidget &root)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList faults;
    QList<QWidget *> hosts{&root};
    hosts.append(root.findChildren<QWidget *>());
    for (QWidget *host : std::as_const(hosts)) {
        QLayout *layout = host->layout();
        // The pages of a stacked layout share one place by design.
        if (!layout || !host->isVisibleTo(&root) || qobject_cast<QStackedLayout *>(layout))
            continue;
        QList<QWidget *> placed;
        collectLayoutWidgets(layout, placed);
        placed.removeIf([&](QWidget *w) { return !w->isVisibleTo(&root) || w->geometry().isEmpty(); });
        // Each pair is compared once. Geometries are relative to the host, and neighbours that
        // merely touch have no pixel in common and pass.
        for (qsizetype i = 0; i < placed.size(); ++i) {
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                const QRect both = placed[i]->geometry() & placed[j]->geometry();
                if (!both.isEmpty()) {
                    faults.append(QStringLiteral("%1 %2 and %3 %4 overlap in %5")
                                      .arg(describe(placed[i]), describe(QRectF(placed[i]->geometry())),
                                           describe(placed[j]), describe(QRectF(placed[j]->geometry())),
                                           describe(host)));
                }
            }
        }
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString();
}

::testing::AssertionResult apart(const QList<QWidget *> &widgets)
{
    QStringList faults;
    QList<std::pair<QWidget *, QRect>> placed;
    for (QWidget *w : widgets) {
        // Global coordinates make widgets with different parents comparable. Hidden and empty ones
        // take up no room and are left out, so a list of only those passes.
        if (w->isVisible() && !w->size().isEmpty())
            placed.append({w, QRect(w->mapToGlobal(QPoint(0, 0)), w->size())});
    }
    for (qsizetype i = 0; i < placed.size(); ++i) {
        for (qsizetype j = i + 1; j < placed.size(); ++j) {
            if (placed[i].second.intersects(placed[j].second)) {
                faults.append(QStringLiteral("%1 %2 and %3 %4 overlap")
                                  .arg(describe(placed[i].first), describe(QRectF(placed[i].first->geometry())),
                                       describe(placed[j].first), describe(QRectF(placed[j].first->geometry()))));
            }
        }
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString();
}

::testing::AssertionResult readable(QWidget &root, const QStringList &ownEllipsis, const QStringList &mayElide)
{
    ::testing::AssertionResult fit = textsFit(root, ownEllipsis, mayElide);
    ::testing::AssertionResult apart = noOverlaps(root);
    // Both checks have run by now, so one failure can report cut texts and overlaps together.
    if (fit && apart)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult out = ::testing::AssertionFailure();
    if (!fit)
        out << fit.message();
    if (!fit && !apart)
        out << "; ";
    if (!apart)
        out << apart.message();
    return out;
}

QColor dominantColour(const QImage &picture, const QRect &area)
{
    const qreal ratio = picture.devicePixelRatio();
    // The area is in widget units and is scaled to the picture's pixels: at ratio 2, a 20 by 10
    // area at (10, 5) becomes 40 by 20 at (20, 10). Parts outside the picture are cut away.
    const QRect pixels = QRect(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                               qRound(area.height() * ratio)) & picture.rect();
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // The top byte of an RGB32 pixel carries no colour; setting it keeps equal colours under
        // one key.
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    // No pixel was counted if the area lies outside the picture, and the colour is then invalid.
    return most < 0 ? QColor() : QColor::fromRgb(best);
}

QColor darkestColour(const QImage &picture, const QRect &area)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels = QRect(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                               qRound(area.height() * ratio)) & picture.rect();
    QColor best;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Darkness is the sum of the channels, and the first pixel read wins a tie. One dark
            // pixel is enough, so this finds thin strokes that dominantColour() would miss.
            if (!best.isValid() || c.red() + c.green() + c.blue() < best.red() + best.green() + best.blue())
                best = c;
        }
    }
    return best;
}

::testing::AssertionResult near(const QColor &found, const QColor &expected, int tolerance)
{
    // An invalid colour reads as black through rgb(), and would pass for a dark expected colour
    // without this check.
    if (!found.isValid())
        return ::testing::AssertionFailure() << "no colour where " << expected.name().toStdString() << " was expected";
    if (channelGap(found.rgb(), expected.rgb()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << found.name().toStdString() << " where "
                                         << expected.name().toStdString() << " was expected";
}

::testing::AssertionResult dominantIs(const QImage &picture, const QRect &area, const QColor &colour, int tolerance)
{
    const QColor found = dominantColour(picture, area);
    if (!found.isValid())
        return ::testing::AssertionFailure() << "the area " << describe(QRectF(area)).toStdString() << " is empty";
    if (channelGap(found.rgb(), colour.rgb()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the area " << describe(QRectF(area)).toStdString() << " is mostly "
                                         << found.name().toStdString() << ", not " << colour.name().toStdString();
}

double difference(const QImage &a, const QImage &b, const QRect &area)
{
    // 255 is the largest mean there can be, so pictures of another size or ratio count as wholly
    // different.
    if (a.size() != b.size() || a.devicePixelRatio() != b.devicePixelRatio())
        return 255;
    const qreal ratio = a.devicePixelRatio();
    const QRect pixels = QRect(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                               qRound(area.height() * ratio)) & a.rect();
    // An area outside the picture holds nothing to differ, and the mean below would divide by
    // zero.
    if (pixels.isEmpty())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = pixels.top(); row <= pixels.bottom(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = pixels.left(); col <= pixels.right(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    // Mean gap per channel, from 0 to 255: if one of two pixels goes from black to white, it is
    // 127.5.
    return sum / (3.0 * pixels.width() * pixels.height());
}

// `widget` has to be a descendant of `root`, as mapTo() requires. The result is in the root's
// units, whatever the screen's scale.
QRect areaOf(const QWidget &root, const QWidget &widget)
{
    return QRect(widget.mapTo(&root, QPoint(0, 0)), widget.size());
}

} // namespace pictures
