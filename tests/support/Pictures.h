#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QScreen;
class QWidget;

// Pictures of screens kept for review, at scale 1 and 2 in the same process,
// and checks of what a user sees in them. The test main gives the offscreen
// platform a second screen at twice the pixels; a widget's window visits it
// for the scale-2 picture, so icons, shadows and caches are drawn at that
// ratio as on a real high-density screen, not the scale-1 drawing blown up.
namespace pictures {

// The offscreen screen at device pixel ratio 2; null under another platform.
QScreen *scaleTwoScreen();

// Runs `body` while the window of `widget` is on the scale-2 screen, then
// puts the window back where it was.
void atScaleTwo(QWidget &widget, const std::function<void()> &body);

struct Shots {
    QImage one;
    QImage two;
};
// Saves <artifacts>/<folder>/<name>.png and <name>-x2.png and checks that
// the scale-2 picture shows what the scale-1 one does, but where `moving`
// (widgets under `widget` that change on timers of the real clock) may
// differ. Qt's animations hold still while the two are taken.
Shots keep(QWidget &widget, const QString &folder, const QString &name, const QList<QWidget *> &moving = {});

// The scale-2 picture, brought down to scale 1, matches the scale-1 one
// region by region, but for the `moving` areas (logical pixels): nothing
// moved, was cut off or went missing.
::testing::AssertionResult sameAtBothScales(const Shots &shots, const QList<QRect> &moving = {});

// A picture at scale 2 holds detail finer than two device pixels (edges of
// text and icons drawn at that ratio), rather than being a scale-1 picture
// blown up: its edges go sharply from one pixel to the next at even and odd
// pixels alike, where a blown-up one has no sharp edge (smoothed) or has
// them only between its doubled pixels.
::testing::AssertionResult drawnAtFullResolution(const QImage &two);

// One run of text as painted into the widget tree, in the root's logical
// pixels: where its ink is, how much of it the clips let through and in what
// colour (its alpha carries the painter's opacity).
struct DrawnText {
    QString text;
    QRectF ink;
    qreal baseline = 0;
    bool whole = false;
    qreal shownPart = 0;
    QColor colour;
    QFont font;
    QPointer<QWidget> widget;
    bool legible() const { return shownPart > 0 && colour.alphaF() >= 0.3; }
};
// Every text the widgets under `root` paint, in painting order, found by
// drawing them into a recording device (texts inside cached pixmaps, or
// under a graphics effect other than a shadow or an opacity, are pictures to
// it, not text; an opacity effect fades the texts under it).
QList<DrawnText> drawnTexts(QWidget &root);
// The texts `paint` draws on a `size` canvas, for looks painted by plain
// functions into a cached picture.
QList<DrawnText> paintedTexts(QSize size, const std::function<void(QPainter &)> &paint);

// `text` is painted whole and legible under `root`: neither elided, nor cut
// off by its widget, an ancestor or a covering sibling, nor faded out. A
// text that wraps may be painted as several lines.
::testing::AssertionResult showsText(QWidget &root, const QString &text);
::testing::AssertionResult showsText(const QList<DrawnText> &texts, const QString &text);
// `text` is painted nowhere under `root`, or not legibly.
::testing::AssertionResult showsNoText(QWidget &root, const QString &text);
::testing::AssertionResult showsNoText(const QList<DrawnText> &texts, const QString &text);
// Where the ink of `text` is, in `root`'s logical pixels (rounded out);
// empty when it is not painted legibly.
QRect inkOf(QWidget &root, const QString &text);
// The colour `text` is painted in; invalid when it is not painted.
QColor textColour(QWidget &root, const QString &text);
QColor textColour(const QList<DrawnText> &texts, const QString &text);

// Every text painted under `root` shows whole: none cut off by an edge and
// none elided with "…", but for texts that end in "…" of their own
// (`ownEllipsis`) and those in `mayElide` (names and other data that a
// narrow space shortens on purpose, in any of their lines). Rows scrolled
// past a scroll area's edge, the way it scrolls, are not cut off.
::testing::AssertionResult textsFit(QWidget &root, const QStringList &ownEllipsis = {},
                                    const QStringList &mayElide = {});
::testing::AssertionResult textsFit(const QList<DrawnText> &texts, const QStringList &ownEllipsis = {},
                                    const QStringList &mayElide = {});

// Every visible label under `root` has the room its text needs (a label
// that wraps, the height of its lines at its width), and every button that
// means to show its text (its size hint holds it) is at least as wide as
// that text painted in its font: nothing a user must read is squeezed, cut
// or shortened by the space it was given, even where the text is not drawn
// at all. Texts in `mayElide` (names and other data a narrow space may
// shorten on purpose) are left out.
::testing::AssertionResult labelsFit(QWidget &root, const QStringList &mayElide = {});

// No two visible widgets that one layout places overlap; a layout squeezed
// below its least size piles them up.
::testing::AssertionResult noOverlaps(QWidget &root);

// No two of `widgets` (visible ones, placed by hand rather than by a layout)
// overlap on screen.
::testing::AssertionResult apart(const QList<QWidget *> &widgets);

// textsFit and noOverlaps together: the checks that hold for every screen.
::testing::AssertionResult readable(QWidget &root, const QStringList &ownEllipsis = {},
                                    const QStringList &mayElide = {});

// The commonest colour of `area` (logical pixels of `picture`) and whether
// it is `colour`, within `tolerance` on each channel.
QColor dominantColour(const QImage &picture, const QRect &area);
::testing::AssertionResult dominantIs(const QImage &picture, const QRect &area, const QColor &colour,
                                      int tolerance = 6);
// The darkest pixel of `area` (logical pixels): the solid middle of a glyph
// or a symbol drawn there, in the colour it was drawn in. Invalid when empty.
QColor darkestColour(const QImage &picture, const QRect &area);
// `found` is `expected` within `tolerance` on each channel.
::testing::AssertionResult near(const QColor &found, const QColor &expected, int tolerance = 6);
// The mean difference of two pictures of one size over `area` (logical
// pixels), per channel from 0 to 255: how visibly a state changed it.
double difference(const QImage &a, const QImage &b, const QRect &area);
// The part of `picture` that `widget` covers, in the picture's logical pixels
// when the picture is of `root`.
QRect areaOf(const QWidget &root, const QWidget &widget);

} // namespace pictures
