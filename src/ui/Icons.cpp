/*
 * Turns symbol names into tinted pixmaps and icons drawn from SVG resources. icon() finds the
 * symbol in the table, then looks for a finished pixmap, and only on a miss has render() load the
 * source, colour it and rasterise it; iconSet() gathers several of these pixmaps into one QIcon.
 * Sources, pixmaps and the symbols already reported share one cache object without a lock, so
 * drawing has to stay on the application's thread. appIcon() goes another way, with an icon engine
 * that keeps its own pixmaps by size.
 */
#include "ui/Icons.h"

#include "model/Console.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>

namespace ui {

namespace {

using L = QLatin1String;

// Names ending in ".fill" (or with ".fill." inside) take Phosphor's fill
// weight, every other name the regular weight.
constexpr std::array kTable{
    IconEntry{L("antenna.radiowaves.left.and.right"), L("regular/cell-signal-full.svg")},
    IconEntry{L("antenna.radiowaves.left.and.right.slash"), L("regular/cell-signal-slash.svg")},
    IconEntry{L("archivebox"), L("regular/archive.svg")},
    IconEntry{L("archivebox.fill"), L("fill/archive-fill.svg")},
    IconEntry{L("arrow.clockwise"), L("regular/arrow-clockwise.svg")},
    IconEntry{L("arrow.down.circle"), L("regular/arrow-circle-down.svg")},
    IconEntry{L("arrow.down.left.circle"), L("regular/arrow-circle-down-left.svg")},
    IconEntry{L("arrow.down.left.circle.fill"), L("fill/arrow-circle-down-left-fill.svg")},
    IconEntry{L("arrow.down.to.line"), L("regular/arrow-line-down.svg")},
    IconEntry{L("arrow.left"), L("regular/arrow-left.svg")},
    IconEntry{L("arrow.left.arrow.right"), L("regular/arrows-left-right.svg")},
    IconEntry{L("arrow.right"), L("regular/arrow-right.svg")},
    IconEntry{L("arrow.right.arrow.left"), L("regular/arrows-left-right.svg")},
    IconEntry{L("arrow.right.circle.fill"), L("fill/arrow-circle-right-fill.svg")},
    IconEntry{L("arrow.up.forward.app"), L("regular/arrow-square-out.svg")},
    IconEntry{L("arrow.uturn.backward"), L("regular/arrow-u-up-left.svg")},
    IconEntry{L("arrow.uturn.forward"), L("regular/arrow-u-up-right.svg")},
    IconEntry{L("arrow.uturn.right"), L("regular/arrow-u-up-right.svg")},
    IconEntry{L("arrow.uturn.right.circle"), L("regular/arrow-bend-up-right.svg")},
    IconEntry{L("arrow.uturn.right.circle.fill"), L("fill/arrow-circle-up-right-fill.svg")},
    IconEntry{L("bell"), L("regular/bell.svg")},
    IconEntry{L("bell.badge"), L("regular/bell-ringing.svg")},
    IconEntry{L("bell.fill"), L("fill/bell-fill.svg")},
    IconEntry{L("bell.slash"), L("regular/bell-slash.svg")},
    IconEntry{L("bell.slash.fill"), L("fill/bell-slash-fill.svg")},
    IconEntry{L("bubble.left"), L("regular/chat-teardrop.svg")},
    IconEntry{L("bubble.left.and.bubble.right"), L("regular/chats.svg")},
    IconEntry{L("bubble.left.and.bubble.right.fill"), L("fill/chats-fill.svg")},
    IconEntry{L("bubble.left.and.exclamationmark.bubble.right"), L("regular/chat-slash.svg")},
    IconEntry{L("bubble.left.and.text.bubble.right.fill"), L("fill/chats-fill.svg")},
    IconEntry{L("building.2"), L("regular/buildings.svg")},
    IconEntry{L("building.2.fill"), L("fill/buildings-fill.svg")},
    IconEntry{L("calendar"), L("regular/calendar.svg")},
    IconEntry{L("camera"), L("regular/camera.svg")},
    IconEntry{L("camera.fill"), L("fill/camera-fill.svg")},
    IconEntry{L("chart.bar.xaxis"), L("regular/chart-bar.svg")},
    IconEntry{L("checkmark"), L("regular/check.svg")},
    IconEntry{L("checkmark.circle"), L("regular/check-circle.svg")},
    IconEntry{L("checkmark.circle.fill"), L("fill/check-circle-fill.svg")},
    IconEntry{L("checkmark.message"), L("regular/checks.svg")},
    IconEntry{L("checkmark.seal"), L("regular/check-circle.svg")},
    IconEntry{L("checkmark.seal.fill"), L("fill/seal-check-fill.svg")},
    IconEntry{L("chevron.down"), L("regular/caret-down.svg")},
    IconEntry{L("chevron.left"), L("regular/caret-left.svg")},
    IconEntry{L("chevron.right"), L("regular/caret-right.svg")},
    IconEntry{L("chevron.up"), L("regular/caret-up.svg")},
    IconEntry{L("circle.dashed"), L("regular/circle-dashed.svg")},
    IconEntry{L("circle.fill"), L("fill/circle-fill.svg")},
    IconEntry{L("circle.grid.3x3.fill"), L("fill/dots-nine-fill.svg")},
    IconEntry{L("circle.hexagongrid.fill"), L("fill/circles-four-fill.svg")},
    IconEntry{L("clock"), L("regular/clock.svg")},
    IconEntry{L("clock.arrow.circlepath"), L("regular/clock-counter-clockwise.svg")},
    IconEntry{L("clock.badge.exclamationmark"), L("regular/clock-countdown.svg")},
    IconEntry{L("clock.fill"), L("fill/clock-fill.svg")},
    IconEntry{L("command"), L("regular/command.svg")},
    IconEntry{L("cpu"), L("regular/cpu.svg")},
    IconEntry{L("cross.case"), L("regular/first-aid-kit.svg")},
    IconEntry{L("cup.and.saucer"), L("regular/coffee.svg")},
    IconEntry{L("delete.backward.fill"), L("fill/backspace-fill.svg")},
    IconEntry{L("doc"), L("regular/file.svg")},
    IconEntry{L("doc.fill"), L("fill/file-fill.svg")},
    IconEntry{L("doc.on.clipboard"), L("regular/copy.svg")},
    IconEntry{L("doc.on.doc"), L("regular/copy.svg")},
    IconEntry{L("dot.radiowaves.left.and.right"), L("regular/broadcast.svg")},
    IconEntry{L("ear"), L("regular/ear.svg")},
    IconEntry{L("ear.fill"), L("fill/ear-fill.svg")},
    IconEntry{L("ellipsis"), L("regular/dots-three.svg")},
    IconEntry{L("ellipsis.circle"), L("regular/dots-three-circle.svg")},
    IconEntry{L("envelope"), L("regular/envelope.svg")},
    IconEntry{L("envelope.fill"), L("fill/envelope-simple-fill.svg")},
    IconEntry{L("exclamationmark.circle"), L("regular/warning-circle.svg")},
    IconEntry{L("exclamationmark.circle.fill"), L("fill/warning-circle-fill.svg")},
    IconEntry{L("exclamationmark.icloud"), L("regular/cloud-warning.svg")},
    IconEntry{L("exclamationmark.triangle.fill"), L("fill/warning-fill.svg")},
    IconEntry{L("eye"), L("regular/eye.svg")},
    IconEntry{L("eye.slash"), L("regular/eye-slash.svg")},
    IconEntry{L("face.smiling"), L("regular/smiley.svg")},
    IconEntry{L("film"), L("regular/film-strip.svg")},
    IconEntry{L("flowchart.fill"), L("fill/tree-structure-fill.svg")},
    IconEntry{L("folder"), L("regular/folder.svg")},
    IconEntry{L("folder.fill"), L("fill/folder-fill.svg")},
    IconEntry{L("fork.knife"), L("regular/fork-knife.svg")},
    IconEntry{L("gearshape.fill"), L("fill/gear-six-fill.svg")},
    IconEntry{L("gift"), L("regular/gift.svg")},
    IconEntry{L("globe"), L("regular/globe.svg")},
    IconEntry{L("hand.draw.fill"), L("fill/hand-grabbing-fill.svg")},
    IconEntry{L("hand.raised"), L("regular/hand.svg")},
    IconEntry{L("hand.raised.fill"), L("fill/hand-palm-fill.svg")},
    IconEntry{L("headphones"), L("regular/headset.svg")},
    IconEntry{L("heart"), L("regular/heart.svg")},
    IconEntry{L("info.circle"), L("regular/info.svg")},
    IconEntry{L("info.circle.fill"), L("fill/info-fill.svg")},
    IconEntry{L("keyboard"), L("regular/keyboard.svg")},
    IconEntry{L("leaf"), L("regular/leaf.svg")},
    IconEntry{L("lightbulb"), L("regular/lightbulb.svg")},
    IconEntry{L("line.3.horizontal"), L("regular/list.svg")},
    IconEntry{L("line.3.horizontal.decrease.circle"), L("regular/funnel.svg")},
    IconEntry{L("link"), L("regular/link.svg")},
    IconEntry{L("list.bullet.clipboard"), L("regular/clipboard-text.svg")},
    IconEntry{L("lock.fill"), L("fill/lock-fill.svg")},
    IconEntry{L("lock.shield"), L("regular/lock-key.svg")},
    IconEntry{L("magnifyingglass"), L("regular/magnifying-glass.svg")},
    IconEntry{L("mappin.and.ellipse"), L("regular/map-pin.svg")},
    IconEntry{L("message"), L("regular/chat-circle.svg")},
    IconEntry{L("message.badge"), L("regular/chat-circle-dots.svg")},
    IconEntry{L("message.fill"), L("fill/chat-circle-fill.svg")},
    IconEntry{L("mic"), L("regular/microphone.svg")},
    IconEntry{L("mic.fill"), L("fill/microphone-fill.svg")},
    IconEntry{L("mic.slash.fill"), L("fill/microphone-slash-fill.svg")},
    IconEntry{L("minus.circle"), L("regular/minus-circle.svg")},
    IconEntry{L("minus.circle.fill"), L("fill/minus-circle-fill.svg")},
    IconEntry{L("moon"), L("regular/moon.svg")},
    IconEntry{L("moon.zzz.fill"), L("fill/moon-stars-fill.svg")},
    IconEntry{L("mouth.fill"), L("fill/chat-teardrop-dots-fill.svg")},
    IconEntry{L("music.note"), L("regular/music-note.svg")},
    IconEntry{L("note.text"), L("regular/note-pencil.svg")},
    IconEntry{L("number"), L("regular/hash.svg")},
    IconEntry{L("paperclip.circle.fill"), L("fill/paperclip-fill.svg")},
    IconEntry{L("paperplane"), L("regular/paper-plane-tilt.svg")},
    IconEntry{L("paperplane.fill"), L("fill/paper-plane-tilt-fill.svg")},
    IconEntry{L("parkingsign"), L("regular/letter-circle-p.svg")},
    IconEntry{L("parkingsign.circle"), L("regular/letter-circle-p.svg")},
    IconEntry{L("parkingsign.circle.fill"), L("fill/letter-circle-p-fill.svg")},
    IconEntry{L("pause"), L("regular/pause.svg")},
    IconEntry{L("pause.circle.fill"), L("fill/pause-circle-fill.svg")},
    IconEntry{L("pause.fill"), L("fill/pause-fill.svg")},
    IconEntry{L("pawprint"), L("regular/paw-print.svg")},
    IconEntry{L("person"), L("regular/user.svg")},
    IconEntry{L("person.2.fill"), L("fill/users-fill.svg")},
    IconEntry{L("person.3.fill"), L("fill/users-three-fill.svg")},
    IconEntry{L("person.3.sequence.fill"), L("fill/users-three-fill.svg")},
    IconEntry{L("person.badge.clock"), L("regular/clock-user.svg")},
    IconEntry{L("person.badge.clock.fill"), L("fill/clock-user-fill.svg")},
    IconEntry{L("person.crop.circle"), L("regular/user-circle.svg")},
    IconEntry{L("person.crop.circle.badge.exclamationmark"), L("regular/user-circle.svg")},
    IconEntry{L("person.crop.circle.badge.questionmark"), L("regular/user-circle-dashed.svg")},
    IconEntry{L("person.crop.rectangle.stack.fill"), L("fill/user-rectangle-fill.svg")},
    IconEntry{L("person.crop.square.fill"), L("fill/user-square-fill.svg")},
    IconEntry{L("person.fill"), L("fill/user-fill.svg")},
    IconEntry{L("person.wave.2"), L("regular/user-sound.svg")},
    IconEntry{L("person.wave.2.fill"), L("fill/user-sound-fill.svg")},
    IconEntry{L("phone"), L("regular/phone.svg")},
    IconEntry{L("phone.arrow.down.left"), L("regular/phone-incoming.svg")},
    IconEntry{L("phone.arrow.down.left.fill"), L("fill/phone-incoming-fill.svg")},
    IconEntry{L("phone.arrow.up.right"), L("regular/phone-outgoing.svg")},
    IconEntry{L("phone.arrow.up.right.fill"), L("fill/phone-outgoing-fill.svg")},
    IconEntry{L("phone.badge.waveform"), L("regular/phone-call.svg")},
    IconEntry{L("phone.connection.fill"), L("fill/phone-call-fill.svg")},
    IconEntry{L("phone.down.fill"), L("fill/phone-disconnect-fill.svg")},
    IconEntry{L("phone.fill"), L("fill/phone-fill.svg")},
    IconEntry{L("photo"), L("regular/image.svg")},
    IconEntry{L("photo.badge.exclamationmark"), L("regular/image-broken.svg")},
    IconEntry{L("photo.on.rectangle"), L("regular/images.svg")},
    IconEntry{L("pin"), L("regular/push-pin.svg")},
    IconEntry{L("pin.fill"), L("fill/push-pin-fill.svg")},
    IconEntry{L("pin.slash"), L("regular/push-pin-slash.svg")},
    IconEntry{L("play.circle.fill"), L("fill/play-circle-fill.svg")},
    IconEntry{L("play.fill"), L("fill/play-fill.svg")},
    IconEntry{L("plus"), L("regular/plus.svg")},
    IconEntry{L("questionmark.circle"), L("regular/question.svg")},
    IconEntry{L("recordingtape"), L("regular/voicemail.svg")},
    IconEntry{L("rectangle.3.group"), L("regular/columns.svg")},
    IconEntry{L("rectangle.grid.1x2"), L("regular/rows.svg")},
    IconEntry{L("rectangle.grid.1x2.fill"), L("fill/rows-fill.svg")},
    IconEntry{L("rectangle.portrait.and.arrow.right"), L("regular/sign-out.svg")},
    IconEntry{L("rectangle.split.3x1"), L("regular/columns.svg")},
    IconEntry{L("scissors"), L("regular/scissors.svg")},
    IconEntry{L("shield.fill"), L("fill/shield-fill.svg")},
    IconEntry{L("sidebar.left"), L("regular/sidebar-simple.svg")},
    IconEntry{L("sidebar.right"), L("regular/sidebar-simple-right.svg")},
    IconEntry{L("slider.horizontal.3"), L("regular/sliders-horizontal.svg")},
    IconEntry{L("space"), L("regular/arrows-horizontal.svg")},
    IconEntry{L("sparkles"), L("regular/sparkle.svg")},
    IconEntry{L("speaker.slash"), L("regular/speaker-slash.svg")},
    IconEntry{L("speaker.slash.fill"), L("fill/speaker-slash-fill.svg")},
    IconEntry{L("speaker.wave.2"), L("regular/speaker-high.svg")},
    IconEntry{L("speaker.wave.2.fill"), L("fill/speaker-high-fill.svg")},
    IconEntry{L("square.and.arrow.down"), L("regular/download-simple.svg")},
    IconEntry{L("square.and.arrow.up"), L("regular/export.svg")},
    IconEntry{L("square.and.pencil"), L("regular/note-pencil.svg")},
    IconEntry{L("square.grid.2x2"), L("regular/squares-four.svg")},
    IconEntry{L("square.grid.2x2.fill"), L("fill/squares-four-fill.svg")},
    IconEntry{L("square.grid.3x3"), L("regular/grid-nine.svg")},
    IconEntry{L("square.grid.3x3.fill"), L("fill/grid-nine-fill.svg")},
    IconEntry{L("square.grid.3x3.square"), L("regular/grid-nine.svg")},
    IconEntry{L("star"), L("regular/star.svg")},
    IconEntry{L("star.circle.fill"), L("fill/star-fill.svg")},
    IconEntry{L("star.fill"), L("fill/star-fill.svg")},
    IconEntry{L("star.slash"), L("regular/star-half.svg")},
    IconEntry{L("target"), L("regular/target.svg")},
    IconEntry{L("text.badge.checkmark"), L("regular/seal-check.svg")},
    IconEntry{L("text.bubble"), L("regular/chat-text.svg")},
    IconEntry{L("textformat.abc"), L("regular/text-aa.svg")},
    IconEntry{L("translate"), L("regular/translate.svg")},
    IconEntry{L("trash"), L("regular/trash.svg")},
    IconEntry{L("tuningfork"), L("regular/wave-sine.svg")},
    IconEntry{L("tv"), L("regular/television.svg")},
    IconEntry{L("video.fill"), L("fill/video-camera-fill.svg")},
    IconEntry{L("video.slash.fill"), L("fill/video-camera-slash-fill.svg")},
    IconEntry{L("waveform"), L("regular/waveform.svg")},
    IconEntry{L("waveform.badge.magnifyingglass"), L("regular/magnifying-glass.svg")},
    IconEntry{L("waveform.path.ecg"), L("regular/pulse.svg")},
    IconEntry{L("wifi"), L("regular/wifi-high.svg")},
    IconEntry{L("wifi.exclamationmark"), L("regular/wifi-x.svg")},
    IconEntry{L("wifi.slash"), L("regular/wifi-slash.svg")},
    IconEntry{L("xmark"), L("regular/x.svg")},
    IconEntry{L("xmark.circle"), L("regular/x-circle.svg")},
    IconEntry{L("xmark.circle.fill"), L("fill/x-circle-fill.svg")},
};

// Colour animations could ask for endless variants; past this many the cache
// starts over instead of growing without bound.
constexpr qsizetype kCacheLimit = 1024;

// Scans the table from the top for an exact, case-sensitive match, so the first of two equal
// symbols would win. The pointer leads into the constant table and stays valid for the whole run;
// an unknown symbol gives null.
const IconEntry *findEntry(const QString &symbol)
{
    const auto it = std::ranges::find_if(kTable, [&symbol](const IconEntry &e) {
        return e.symbol == symbol;
    });
    return it == kTable.end() ? nullptr : &*it;
}

// Sources are kept by resource path and still uncoloured, so one file serves every colour and
// size. Pixmaps are kept by cacheKey() and are the only part that is ever emptied. The reported
// set holds symbols, not messages.
struct IconCache {
    QHash<QString, QByteArray> svgSources;
    QHash<QString, QPixmap> pixmaps;
    QSet<QString> reported;
};

IconCache &cache()
{
    // A local static is built on the first call, so a caller does not depend on the order in which
    // source files initialise their globals.
    static IconCache instance;
    return instance;
}

// Failed icons are not kept as pixmaps, so a view that repaints would log the same line each time
// without this check. Since the symbol is what is remembered, a second, different problem with the
// same symbol stays silent.
void reportOnce(const QString &symbol, const QString &line)
{
    if (cache().reported.contains(symbol))
        return;
    cache().reported.insert(symbol);
    consolePrint(line);
}

// Everything that changes the pixels has to be in the key. The colour is written with its alpha,
// so a faded and a full red stay apart: "bell" in opaque red at size 16 and ratio 1.5 becomes
// "bell|#ffff0000|16|1.5". Ratios equal to six significant digits share an entry.
QString cacheKey(const QString &symbol, const QColor &color, int logicalSize, qreal ratio)
{
    return symbol + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
           + QString::number(logicalSize) + QLatin1Char('|') + QString::number(ratio, 'g', 6);
}

// Reads the file once and returns the bytes as they are in the resource. Going by path lets
// symbols that map to one file share it, as "note.text" and "square.and.pencil" do.
QByteArray svgSource(const IconEntry &entry)
{
    const QString path = QStringLiteral(":/icons/") + entry.file;
    auto &sources = cache().svgSources;
    if (const auto it = sources.constFind(path); it != sources.constEnd())
        return *it;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // An empty result is stored too, so a file that cannot be opened is tried once; later calls
    // get the empty bytes at once and render() treats them as missing.
    sources.insert(path, bytes);
    return bytes;
}

// Draws one icon afresh, without looking at the pixmap cache, which is icon()'s task. The colour
// goes in twice, first as text in the SVG and then as a tint over the finished shape. A missing or
// unreadable file is reported and gives a null pixmap.
QPixmap render(const QString &symbol, const IconEntry &entry, const QColor &color,
               int logicalSize, qreal ratio)
{
    QByteArray source = svgSource(entry);
    if (source.isEmpty()) {
        reportOnce(symbol, QStringLiteral("[UI] Icon file missing for symbol \"%1\": %2")
                               .arg(symbol, entry.file));
        return {};
    }
    // Alpha is applied by the tint pass below, so the SVG gets the opaque colour.
    QColor opaque = color;
    opaque.setAlpha(255);
    // The source is a local copy, and changing it detaches it from the cached bytes, which keep
    // their currentColor for the next colour. A red of alpha 128 goes in as "#ff0000", without its
    // alpha.
    source.replace("currentColor", opaque.name(QColor::HexRgb).toLatin1());

    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        reportOnce(symbol, QStringLiteral("[UI] Icon file unreadable for symbol \"%1\": %2")
                               .arg(symbol, entry.file));
        return {};
    }

    // Rounds to whole device pixels: size 15 at ratio 1.25 is 18.75 and becomes 19. The lower
    // limit of 1 matters for tiny ratios, where a size of 0 would make a null image that no
    // painter can draw on.
    const int devicePixels = std::max(1, qRound(logicalSize * ratio));
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels. Leftover alpha would show through the SVG and be
    // coloured by the tint as if it were part of the shape.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is given its ratio and moved into the
        // pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Coordinates are device pixels here because the image still has ratio 1. With the ratio
        // already set, the painter would scale by it again and most of the icon could fall
        // outside.
        renderer.render(&painter, QRectF(0, 0, devicePixels, devicePixels));
        // Shapes that carry a fixed colour instead of currentColor get the tint too.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn replaces the colour of what is there and multiplies the two alphas. With a tint
        // of alpha 128, a fully covered pixel ends at 128, a half covered edge at about 64 and an
        // empty one at 0. Had the SVG been given the alpha as well, the covered pixel would end at
        // about 64.
        painter.fillRect(image.rect(), color);
    }
    // From here on a 32 pixel image with ratio 2 counts as 16 by 16 in layouts and painting.
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

// The span looks straight into the constant table, so nothing is copied and it never dangles.
std::span<const IconEntry> iconTable()
{
    return kTable;
}

// Asks the table alone. True does not promise a picture, since the file is first opened and parsed
// when icon() has to render it.
bool hasIcon(const QString &symbol)
{
    return findEntry(symbol) != nullptr;
}

// Gives ":/icons/regular/bell.svg" for "bell" and an empty string for an unknown symbol. Whether
// the resource exists is not looked at.
QString iconResourcePath(const QString &symbol)
{
    const IconEntry *entry = findEntry(symbol);
    return entry ? QStringLiteral(":/icons/") + entry->file : QString();
}

QPixmap icon(const QString &symbol, const QColor &color, int logicalSize, qreal devicePixelRatio)
{
    // The cache has no lock and QPixmap belongs to the GUI thread. The check lets calls through
    // while there is no application object, and it is gone in builds without assertions.
    Q_ASSERT(!QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
    // Written as a negated comparison so that a NaN ratio is refused too, since NaN compares false
    // with everything. These cases return a null pixmap without a report, before the symbol is
    // looked up.
    if (logicalSize <= 0 || !(devicePixelRatio > 0.0) || !color.isValid())
        return {};
    const IconEntry *entry = findEntry(symbol);
    if (!entry) {
        reportOnce(symbol, QStringLiteral("[UI] Unknown icon symbol \"%1\"").arg(symbol));
        return {};
    }

    auto &pixmaps = cache().pixmaps;
    const QString key = cacheKey(symbol, color, logicalSize, devicePixelRatio);
    // A hit costs little: QPixmap shares its data, so the caller's copy holds the same pixels as
    // the cache.
    if (const auto it = pixmaps.constFind(key); it != pixmaps.constEnd())
        return *it;

    QPixmap pixmap = render(symbol, *entry, color, logicalSize, devicePixelRatio);
    // A failure is not stored under the key, so each later call comes back to render(). A missing
    // file then ends at the remembered empty source, while an unreadable one is parsed again.
    if (pixmap.isNull())
        return pixmap;
    // Emptying comes before the insert, so the count never passes the limit: with 1024 entries the
    // next new icon leaves a cache of 1. Pixmaps already handed out keep their pixels, because
    // they share ownership of them.
    if (pixmaps.size() >= kCacheLimit)
        pixmaps.clear();
    pixmaps.insert(key, pixmap);
    return pixmap;
}

// Draws the symbol once per pixel ratio, so QIcon can choose a sharp one. Size 16 on a screen of
// ratio 1.5 yields images of 16, 32 and 24 pixels, all of the same logical size.
QIcon iconSet(const QString &symbol, const QColor &color, int logicalSize)
{
    QIcon result;
    QList<qreal> ratios{1.0, 2.0};
    // The cast gives null when there is no application or only a non-GUI one; the icon then has
    // just the ratios 1 and 2.
    if (const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const qreal screenRatio = app->devicePixelRatio();
        // Screens of ratio 1 or 2 are in the list already, and adding them again would put the
        // same pixmap into the icon twice.
        if (!ratios.contains(screenRatio))
            ratios.append(screenRatio);
    }
    for (const qreal ratio : std::as_const(ratios)) {
        const QPixmap pixmap = icon(symbol, color, logicalSize, ratio);
        // One failed ratio gives up the whole icon, so a caller gets either a full set or a null
        // QIcon, never a part of it.
        if (pixmap.isNull())
            return {};
        result.addPixmap(pixmap);
    }
    return result;
}

// Unlike the symbols, this picture keeps the colours of its SVG: there is no replacement of
// currentColor and no tint. Mode and state are ignored as well, so a disabled icon looks like an
// enabled one.
QIcon appIcon()
{
    // Each size is drawn from the SVG when first asked for, not all of them
    // at start: the window hands the desktop the sizes it lists (the larger
    // ones come from the installed desktop entry), the About sheet one more.
    class AppIconEngine final : public QIconEngine {
    public:
        explicit AppIconEngine(std::shared_ptr<QSvgRenderer> renderer) : m_renderer(std::move(renderer)) {}

        void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
        {
            // Draws the vector straight into the target at whatever size it has, without going
            // through the kept pixmaps.
            m_renderer->render(painter, QRectF(rect));
        }
        // In device pixels: QIcon asks for the size times the screen's ratio
        // and marks the ratio on what it gets.
        QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
        {
            // The result is square, on the shorter side: a request for 48 by 32 gives 32 by 32. An
            // empty size still gives 1 pixel, since a painter cannot work on an image of size 0.
            const int px = std::max(1, std::min(size.width(), size.height()));
            // The side alone is the key, which holds only as long as mode and state do not change
            // the drawing.
            if (const auto it = m_pixmaps->constFind(px); it != m_pixmaps->constEnd())
                return *it;
            QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                m_renderer->render(&painter, QRectF(0, 0, px, px));
            }
            const QPixmap pixmap = QPixmap::fromImage(std::move(image));
            m_pixmaps->insert(px, pixmap);
            return pixmap;
        }
        QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
        {
            // Reports the same square that pixmap() makes, so layouts reserve 32 by 32 for a 48 by
            // 32 request. The lower limit of 1 is not applied here.
            const int side = std::min(size.width(), size.height());
            return {side, side};
        }
        QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
        {
            // These are offers, not limits: pixmap() draws any other size asked of it, such as 40,
            // just the same.
            return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32),
                    QSize(48, 48), QSize(64, 64), QSize(128, 128)};
        }
        // An engine is made only once its renderer has proved valid, so there is always something
        // to draw.
        bool isNull() override { return false; }
        QString key() const override { return QStringLiteral("corvalto-app-icon"); }
        // The copy takes over both shared pointers, so a clone uses the same parsed SVG and the
        // same pixmaps, and a size drawn through one is there for the other. The caller owns the
        // new engine.
        QIconEngine *clone() const override { return new AppIconEngine(*this); }

    private:
        std::shared_ptr<QSvgRenderer> m_renderer;
        // Held by pointer so that clones fill one common hash; a plain member would be split at
        // each clone.
        std::shared_ptr<QHash<int, QPixmap>> m_pixmaps = std::make_shared<QHash<int, QPixmap>>();
    };

    // Runs once, on the first call, and its outcome stays: if the SVG does not load then, the null
    // icon is returned for the rest of the run. Inside this function the name hides the function
    // icon().
    static const QIcon icon = [] {
        auto renderer =
            std::make_shared<QSvgRenderer>(QStringLiteral(":/app/") + QLatin1String(appId) + QStringLiteral(".svg"));
        if (!renderer->isValid())
            return QIcon();
        // QIcon takes ownership of the engine and deletes it with the last icon that shares it.
        return QIcon(new AppIconEngine(std::move(renderer)));
    }();
    return icon;
}

} // namespace ui
