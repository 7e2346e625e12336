/*
 * Measures, hit-tests and paints an extension card from plain inputs, without owning a widget.
 * layout() turns the inputs and a size into a Geometry of rectangles; partAt() looks a position up
 * in it and paint() draws into it, so both need a Geometry made from the same inputs. An empty
 * rectangle means that the part is not shown. Row heights come from small shared helpers, but they
 * are stacked three times, in layout(), height() and paint(), and a change to the rows must reach
 * all three. Fonts and laid-out texts sit in function-level caches that all cards share.
 */
#include "operator/views/cards/ExtensionCardLook.h"

#include "operator/OperatorDisplay.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "ui/ClockText.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>

namespace extcard {

namespace {

using Style = ExtensionCardInputs::Style;

QColor white(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// Fonts and their metrics, made once: a screen of cards paints thousands of texts.
struct FontSet {
    QFont font;
    QFontMetricsF metrics;
    // `metrics` is built from the member `font`, not from the moved-out parameter. That works
    // because `font` is declared first, and members are initialised in declaration order.
    explicit FontSet(QFont f)
        : font(std::move(f))
        , metrics(font)
    {
    }
};

// The order is the index into the table in fonts(), so a new entry must go in at the same position
// in both places.
enum class F {
    initials, keyBadge, personName, personSubtitle, ownBadge, tileName, tileNameCompact, shortNumber, subtitle,
    statusRoomy, statusCompact, callPerson, callTile, peerRoomy, peerCompact, pillWord, clockRoomy, clockCompact,
    pickup, note, dropHint, count
};

// Builds the table on first use, then hands out references into it. They stay valid because the
// table is never changed afterwards, which also means that later font changes are not picked up.
const FontSet &fonts(F which)
{
    static const std::vector<FontSet> table = [] {
        std::vector<FontSet> t;
        auto sys = [](qreal size, QFont::Weight w) { return ui::systemFont(size, w); };
        // Tabular digits share one width, so a number keeps its width as its digits change and a
        // width measured with zeros fits other digits.
        auto digits = [](QFont f) { return ui::withTabularDigits(std::move(f)); };
        t.emplace_back(sys(ui::FontSize::f15, QFont::Bold));                  // initials
        t.emplace_back(sys(ui::FontSize::f10, QFont::Black));                 // keyBadge
        t.emplace_back(sys(ui::FontSize::f16, QFont::DemiBold));              // personName
        t.emplace_back(sys(ui::FontSize::f11_5, QFont::Normal));              // personSubtitle
        t.emplace_back(sys(ui::FontSize::f9_5, QFont::Bold));                 // ownBadge
        t.emplace_back(sys(ui::FontSize::f14, QFont::DemiBold));              // tileName
        t.emplace_back(sys(ui::FontSize::f12_5, QFont::DemiBold));            // tileNameCompact
        t.emplace_back(digits(sys(ui::FontSize::f10_5, QFont::Medium)));      // shortNumber
        t.emplace_back(digits(sys(ui::FontSize::f11, QFont::Normal)));        // subtitle
        t.emplace_back(sys(ui::FontSize::f11_5, QFont::DemiBold));            // statusRoomy
        t.emplace_back(sys(ui::FontSize::f10_5, QFont::DemiBold));            // statusCompact
        t.emplace_back(sys(ui::FontSize::f11, QFont::DemiBold));              // callPerson
        t.emplace_back(sys(ui::FontSize::f10_5, QFont::DemiBold));            // callTile
        t.emplace_back(sys(ui::FontSize::f11_5, QFont::Medium));              // peerRoomy
        t.emplace_back(sys(ui::FontSize::f10_5, QFont::Medium));              // peerCompact
        t.emplace_back(sys(ui::FontSize::f10, QFont::DemiBold));              // pillWord
        t.emplace_back(digits(ui::monospaceFont(ui::FontSize::f11, QFont::DemiBold)));   // clockRoomy
        t.emplace_back(digits(ui::monospaceFont(ui::FontSize::f10_5, QFont::DemiBold))); // clockCompact
        t.emplace_back(sys(ui::FontSize::f10, QFont::Bold));                  // pickup
        t.emplace_back(sys(ui::FontSize::f11, QFont::Medium));                // note
        t.emplace_back(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11));  // dropHint
        return t;
    }();
    return table[size_t(which)];
}

qreal textWidth(F f, const QString &text)
{
    return fonts(f).metrics.horizontalAdvance(text);
}

// Rounded up so that a row never gets less than its font's height. drawText() centres with the
// unrounded height inside such a row.
qreal lineHeight(F f)
{
    return std::ceil(fonts(f).metrics.height());
}

// Density matters for tiles alone; a person card is never compact, even in a compact panel.
bool compactTile(const ExtensionCardInputs &in)
{
    return in.style == Style::tile && in.density == PanelDensity::compact;
}

qreal inset(const ExtensionCardInputs &in)
{
    if (in.style == Style::person)
        return 14;
    return compactTile(in) ? 8 : 11;
}

qreal spacing(const ExtensionCardInputs &in)
{
    if (in.style == Style::person)
        return 8;
    return compactTile(in) ? 3 : 6;
}

qreal moreSize(const ExtensionCardInputs &in)
{
    if (in.style == Style::person)
        return 24;
    return compactTile(in) ? 16 : 20;
}

// A note that is set but empty counts as no note.
bool hasNote(const ExtensionCardInputs &in)
{
    return in.note && !in.note->isEmpty();
}

// Compact tiles have no room for the row and show a small note icon in the header instead, placed
// by placeTrailing().
bool showsNoteRow(const ExtensionCardInputs &in)
{
    return hasNote(in) && !compactTile(in);
}

// Tests the raw presence and the do-not-disturb flag separately, so an available extension with
// that flag on gets no call button, and neither does the user's own. layout() asks this just for
// cards without a call.
bool showsCallButton(const ExtensionCardInputs &in)
{
    return in.ext.presence == PresenceState::available && !in.ext.dnd && !in.isOwn;
}

QString peerText(const LiveCall &call)
{
    // An empty name is treated like a missing one, and the number is shown.
    return call.peerName && !call.peerName->isEmpty() ? *call.peerName : call.peerNumber;
}

qreal statusRowHeight(const ExtensionCardInputs &in)
{
    return roomy(in) ? 22 : 16;
}

qreal pillHeight(const ExtensionCardInputs &in)
{
    return roomy(in) ? 22 : 18;
}

// A person card is as tall as its 40 px avatar. A roomy tile must also fit the "more" button
// beside the name, while a compact tile has that button in the row below and needs the name's
// height alone.
qreal headerHeight(const ExtensionCardInputs &in)
{
    if (in.style == Style::person)
        return 40;
    const qreal name = lineHeight(compactTile(in) ? F::tileNameCompact : F::tileName);
    return compactTile(in) ? name : std::max(name, moreSize(in));
}

QSizeF ownBadgeSize()
{
    return {std::ceil(textWidth(F::ownBadge, QStringLiteral("Tú"))) + 10, lineHeight(F::ownBadge) + 2};
}

// Without room the button is an 18 by 16 icon. Otherwise it holds a 10 px icon, a 4 px gap and the
// word: a word 35 px wide gives 49 plus the two insets. paintStatus() centres the same 10 + 4 +
// text, so the two must change together.
QSizeF callButtonSize(const ExtensionCardInputs &in)
{
    if (!roomy(in))
        return {18, 16};
    const F f = in.style == Style::person ? F::callPerson : F::callTile;
    const qreal insetH = in.style == Style::person ? ui::Space::s10 : ui::Space::s8;
    const qreal w = 10 + 4 + textWidth(f, QStringLiteral("Llamar")) + 2 * insetH;
    return {std::max<qreal>(22, std::ceil(w)), 20};
}

QSizeF pickupSize(const ExtensionCardInputs &in)
{
    const qreal insetH = roomy(in) ? ui::Space::s8 : ui::Space::s6;
    qreal w = textWidth(F::pickup, QStringLiteral("Capturar")) + 2 * insetH;
    // Icon and gap, 11.5 px together; paintPill() shifts the word by the same amount.
    if (roomy(in))
        w += 8.5 + 3;
    return {std::ceil(w), lineHeight(F::pickup) + 4};
}

// Centres the symbol on the box's middle at a whole pixel size of at least 1. The box gives the
// position and neither scales nor clips, so a size 11 symbol on a 10 px box sticks out by half a
// pixel on each side. A symbol without a pixmap draws nothing.
void drawIcon(QPainter &p, const QString &symbol, const QColor &color, const QRectF &box, qreal size)
{
    const int px = std::max(1, qRound(size));
    const QPixmap pm = ui::icon(symbol, color, px, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (pm.isNull())
        return;
    p.drawPixmap(QPointF(box.center().x() - px / 2.0, box.center().y() - px / 2.0), pm);
}

// Laid-out texts by face, text and width: shaping is most of a card's
// painting, and a screen of cards repeats the same few hundred texts.
struct TextKey {
    // Colour is left out on purpose: plain static text takes the painter's pen when drawn, so one
    // layout serves every colour.
    int face;
    QString text;
    int width;
    bool operator==(const TextKey &) const = default;
};

// Must mix fields that operator== compares, so that equal keys hash alike. QHash finds it by
// argument-dependent lookup.
size_t qHash(const TextKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.face, k.text, k.width);
}

// Returns the text shaped and, if too wide, elided. The reference points into the hash and holds
// until the next insertion or clear, so it must be used before another text is laid out.
const QStaticText &laidOut(F f, const QString &text, qreal maxWidth)
{
    // Never destroyed: laid-out texts hold font engines of the application.
    static auto &cache = *new QHash<TextKey, QStaticText>;
    // Whole pixels keep the number of keys down: widths 80.2 and 80.9 share one entry, elided for
    // whichever was asked for first.
    const int width = int(std::floor(maxWidth));
    TextKey key{int(f), text, width};
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // Running clocks keep adding texts: start over rather than grow.
    if (cache.size() > 4096)
        cache.clear();
    const FontSet &fs = fonts(f);
    // The half pixel of tolerance keeps a text of 80.4 px whole in a box of 80, where rounding
    // alone would have cost it its last letters.
    const QString shown = fs.metrics.horizontalAdvance(text) > maxWidth + 0.5
                              ? fs.metrics.elidedText(text, Qt::ElideRight, maxWidth)
                              : text;
    QStaticText st(shown);
    // The default format guesses, and a name or note containing markup would be laid out as rich
    // text.
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    // Shapes the text now and with this font; drawText() reads size() before drawing and relies on
    // that.
    st.prepare(QTransform(), fs.font);
    return *cache.insert(std::move(key), std::move(st));
}

// Draws one line, elided to the box width and vertically centred whatever `align` says, as only
// its horizontal flags are read. A 30 px text in a box from x 10 to 60 starts at 10, 20 or 30 for
// left, centre and right. An empty text or a box without width draws nothing.
void drawText(QPainter &p, F f, const QColor &color, const QRectF &box, const QString &text,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    if (box.width() <= 0 || text.isEmpty())
        return;
    const FontSet &fs = fonts(f);
    const QStaticText &st = laidOut(f, text, box.width());
    const qreal w = st.size().width();
    qreal x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - w;
    else if (align & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    const qreal y = box.top() + (box.height() - fs.metrics.height()) / 2;
    p.setFont(fs.font);
    p.setPen(color);
    p.drawStaticText(QPointF(x, y), st);
}

// A plain user has no symbol; the empty string tells paintHeader() to draw none and to start the
// name at the inset.
QString typeSymbol(ExtensionType type)
{
    switch (type) {
    case ExtensionType::queue: return QStringLiteral("person.3.fill");
    case ExtensionType::ivr: return QStringLiteral("flowchart.fill");
    case ExtensionType::ringGroup: return QStringLiteral("bell.fill");
    case ExtensionType::conference: return QStringLiteral("video.fill");
    case ExtensionType::user: break;
    }
    return {};
}

// Held comes before ringing, and ringing before the direction, so an arrow appears only when
// neither applies.
QString callIcon(const ExtensionCardInputs &in, const LiveCall &call)
{
    if (call.state == LiveCallState::held)
        return QStringLiteral("pause.fill");
    if (in.ext.isRinging())
        return QStringLiteral("bell.fill");
    switch (call.direction) {
    case CallDirection::inbound: return QStringLiteral("phone.arrow.down.left");
    case CallDirection::outbound: return QStringLiteral("phone.arrow.up.right");
    case CallDirection::internal: return QStringLiteral("arrow.left.arrow.right");
    }
    return QStringLiteral("phone.fill");
}

// Lays the trailing badges out from `right` leftwards, centred on `midY`;
// returns the leftmost x used.
qreal placeTrailing(const ExtensionCardInputs &in, bool hovering, Geometry &g, qreal right, qreal midY, qreal gap)
{
    // Puts a badge against `right` and moves `right` past it and the gap. With right 286 and gap
    // 10, a 16 px star covers 270 to 286 and a 12 px icon then covers 248 to 260; the result is
    // 248, as the last gap is given back.
    auto place = [&](QRectF &r, qreal size) {
        r = QRectF(right - size, midY - size / 2, size, size);
        right -= size + gap;
    };
    if (showsStar(in, hovering))
        place(g.star, in.style == Style::person ? 16 : 14);
    if (in.ext.dnd)
        place(g.dndIcon, 12);
    if (compactTile(in) && hasNote(in))
        place(g.noteIcon, 11);
    return right + gap;
}

} // namespace

// A service looks like one only while it is idle; once it talks, holds or rings, the live state is
// shown instead.
bool showsAsService(const ExtensionCardInputs &in)
{
    const PresenceState eff = in.ext.effectivePresence();
    return in.isService && eff != PresenceState::talking && eff != PresenceState::held && !in.ext.isRinging();
}

// Picks colour, word and symbol for the state. The colour fills the card and is used again for the
// text on its white badges and buttons, which keeps them readable as a pair.
Presence presence(const ExtensionCardInputs &in)
{
    Presence out;
    // Tested before the switch, so an idle service shows "Servicio" even when it is offline or set
    // to do not disturb.
    if (showsAsService(in)) {
        out = {ui::Hue::purple(), QStringLiteral("Servicio"), QStringLiteral("cpu")};
    } else {
        switch (in.ext.effectivePresence()) {
        case PresenceState::available:
            out = {ui::Color::success(), QStringLiteral("Disponible"), QStringLiteral("checkmark.circle.fill")};
            break;
        case PresenceState::ringing:
            out = {ui::Color::alert(), QStringLiteral("Sonando"), QStringLiteral("bell.fill")};
            break;
        case PresenceState::talking:
            out = {ui::Color::alert(), QStringLiteral("En llamada"), QStringLiteral("phone.fill")};
            break;
        case PresenceState::held:
            out = {ui::Color::alert(), QStringLiteral("En espera"), QStringLiteral("pause.circle.fill")};
            break;
        case PresenceState::dnd:
            out = {ui::Hue::purple(), QStringLiteral("No molestar"), QStringLiteral("minus.circle.fill")};
            break;
        case PresenceState::offline:
            out = {ui::Color::textTertiary(), QStringLiteral("Desconectado"), QStringLiteral("moon.zzz.fill")};
            break;
        }
    }
    // The bell wins the symbol (not the colour or word) whenever something rings.
    if (in.ext.isRinging())
        out.symbol = QStringLiteral("bell.fill");
    return out;
}

bool roomy(const ExtensionCardInputs &in)
{
    return in.style == Style::person || in.density != PanelDensity::compact;
}

qreal cornerRadius(const ExtensionCardInputs &in)
{
    return in.style == Style::person ? 16 : 12;
}

// Takes the first letters of the first two words: "ventas norte" gives "VN", and a single word
// gives one letter. When looksLikeName() rejects the name, the last two digits of the short number
// stand in, so "2014" gives "14".
QString initials(const OperatorExtensionDTO &ext)
{
    const QString shortNumber = ext.shortNumber();
    if (!looksLikeName(ext.name))
        return shortNumber.right(2);
    const QStringList pieces = ext.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i)
        out += pieces[i].left(1).toUpper();
    return out.isEmpty() ? shortNumber.left(2) : out;
}

// Joins the parts with dots, for example "Ventas · Ext. 204 · Tú · Disponible". Without a usable
// name it starts at "Ext.".
QString toolTip(const ExtensionCardInputs &in)
{
    QString t = looksLikeName(in.ext.name) ? in.ext.name + QStringLiteral(" · Ext. ") + in.ext.shortNumber()
                                           : QStringLiteral("Ext. ") + in.ext.shortNumber();
    if (in.isOwn)
        t += QStringLiteral(" · Tú");
    t += QStringLiteral(" · ") + presence(in).label;
    if (in.note)
        t += QStringLiteral(" · Nota: ") + *in.note;
    return t;
}

QString accessibleName(const ExtensionCardInputs &in)
{
    QString label = accessibilityLabel(in.ext, in.note);
    if (in.isOwn)
        label += QStringLiteral(", tu extensión");
    return label;
}

// A department wins over the type's word. A user without one yields an empty text, which
// paintSubtitle() handles as a case of its own.
QString sectionLabel(const OperatorExtensionDTO &ext)
{
    if (const auto dept = ext.trimmedDepartment())
        return *dept;
    switch (ext.type) {
    case ExtensionType::queue: return QStringLiteral("Cola");
    case ExtensionType::ivr: return QStringLiteral("IVR");
    case ExtensionType::ringGroup: return QStringLiteral("Grupo de timbrado");
    case ExtensionType::conference: return QStringLiteral("Conferencia");
    case ExtensionType::user: break;
    }
    return {};
}

// Hovering brings the star out on any card. Otherwise it marks favourites, except on a person card
// with a favourite key, where the key badge already says so.
bool showsStar(const ExtensionCardInputs &in, bool hovering)
{
    return hovering || (in.isFavorite && (in.style == Style::tile || !in.favoriteKey));
}

// Stacks the rows from the top and records a rectangle for each part that is shown. `hovering` is
// an input because the star it brings out moves the badges beside it and narrows the name, so the
// geometry must be made again when the hover changes.
Geometry layout(const ExtensionCardInputs &in, bool hovering, QSizeF size)
{
    Geometry g;
    g.card = QRectF(QPointF(0, 0), size);
    const qreal pad = inset(in);
    const qreal gap = spacing(in);
    const qreal left = pad;
    const qreal right = size.width() - pad;
    qreal y = pad;

    // Header.
    const qreal headH = headerHeight(in);
    const qreal midY = y + headH / 2;
    if (in.style == Style::person) {
        if (in.favoriteKey)
            g.keyBadge = QRectF(left - 5, y - 5, 17, 17);
        qreal trailingLeft = placeTrailing(in, hovering, g, right, midY, 10);
        // Avatar width plus gap; paintHeader() starts the name at the same left + 50.
        const qreal nameX = left + 40 + 10;
        if (in.isOwn) {
            const QSizeF ob = ownBadgeSize();
            const qreal nameTop = midY - (lineHeight(F::personName) + 1 + lineHeight(F::personSubtitle)) / 2;
            const qreal nameW = textWidth(F::personName, in.ext.displayName());
            const qreal maxX = trailingLeft - 4 - ob.width();
            // The badge follows the name, but stops short of the trailing badges. For a long name
            // the second term wins, and paintHeader() elides the name in front of the badge.
            const qreal x = std::min(nameX + nameW + 6, maxX);
            g.ownBadge = QRectF(x, nameTop + (lineHeight(F::personName) - ob.height()) / 2, ob.width(), ob.height());
        }
    } else {
        qreal trailingRight = right;
        // Roomy tiles carry the "more" button in the header. Person cards and compact tiles get it
        // in the status or call row further down.
        if (!compactTile(in)) {
            const qreal m = moreSize(in);
            g.more = QRectF(right - m, midY - m / 2, m, m);
            trailingRight = g.more.left() - 6;
        }
        qreal trailingLeft = placeTrailing(in, hovering, g, trailingRight, midY, 6);
        // Compact tiles have no subtitle, so the short number is painted in the header. Its width
        // and a 6 px gap are reserved here, though it has no rectangle of its own.
        if (compactTile(in) && looksLikeName(in.ext.name))
            trailingLeft -= textWidth(F::shortNumber, in.ext.shortNumber()) + 6;
        if (in.isOwn) {
            const QSizeF ob = ownBadgeSize();
            qreal x = left;
            if (in.ext.type != ExtensionType::user)
                x += 10 + 6;
            x += textWidth(compactTile(in) ? F::tileNameCompact : F::tileName, in.ext.displayName()) + 6;
            x = std::min(x, trailingLeft - 4 - ob.width());
            g.ownBadge = QRectF(x, midY - ob.height() / 2, ob.width(), ob.height());
        }
    }
    y += headH;

    // Tile subtitle.
    if (in.style == Style::tile && !compactTile(in))
        y += gap + lineHeight(F::subtitle);

    // Status or call row.
    y += gap;
    const std::optional<LiveCall> call = in.ext.primaryCall();
    // The complement of the header case above, so g.more is set exactly once per card.
    const bool moreInRow = in.style == Style::person || compactTile(in);
    if (!call) {
        const qreal rowH = statusRowHeight(in);
        const qreal mid = y + rowH / 2;
        qreal r = right;
        if (moreInRow) {
            const qreal m = moreSize(in);
            g.more = QRectF(r - m, mid - m / 2, m, m);
            // Leaves 5 px between the "more" button and whatever ends to its left.
            r -= m + 5;
        }
        if (showsCallButton(in)) {
            const QSizeF cb = callButtonSize(in);
            g.callButton = QRectF(r - cb.width(), mid - cb.height() / 2, cb.width(), cb.height());
        }
        y += rowH;
    } else {
        const qreal rowH = pillHeight(in);
        const qreal mid = y + rowH / 2;
        qreal r = right;
        if (moreInRow) {
            const qreal m = moreSize(in);
            g.more = QRectF(r - m, mid - m / 2, m, m);
            r -= m + 6;
        }
        const bool isRoomy = roomy(in);
        const qreal padH = isRoomy ? ui::Space::s8 : ui::Space::s6;
        // The pill's own width: icon, peer and the trailing part.
        qreal tail = 0;
        if (in.ext.isRinging()) {
            // Your own ringing extension just shows the word, since picking up your own call makes
            // no sense as an action; other cards get the pickup button.
            tail = in.isOwn ? textWidth(F::pillWord, QStringLiteral("Sonando")) : pickupSize(in).width();
        } else {
            const F cf = isRoomy ? F::clockRoomy : F::clockCompact;
            // Room for hours is reserved from the start, so the pill keeps its width while the
            // call's time runs.
            const qreal clockW = std::ceil(textWidth(cf, QStringLiteral("0:00:00")));
            tail = clockW;
            if (call->state == LiveCallState::held)
                tail += textWidth(F::pillWord, QStringLiteral("Espera")) + 6;
        }
        const qreal peerW = textWidth(isRoomy ? F::peerRoomy : F::peerCompact, peerText(*call));
        const qreal natural = padH + 10 + 6 + peerW + 6 + tail + padH;
        // If padH is 8, a peer of 60 and a tail of 50 give 8 + 10 + 6 + 60 + 6 + 50 + 8 = 148.
        // With 200 free the pill is 148 wide; with 120 free it is 120, and paintPill() takes the
        // missing 28 from the peer text, not from the tail.
        const qreal w = std::min(natural, r - left);
        // On a very narrow card the free width may be negative; the pill is then empty and
        // paintPill() skips it.
        g.pill = QRectF(left, mid - rowH / 2, std::max<qreal>(0, w), rowH);
        const qreal tailLeft = g.pill.right() - padH - tail;
        if (in.ext.isRinging()) {
            if (!in.isOwn) {
                const QSizeF ps = pickupSize(in);
                g.pickupButton = QRectF(tailLeft, mid - ps.height() / 2, ps.width(), ps.height());
            }
        } else {
            const F cf = isRoomy ? F::clockRoomy : F::clockCompact;
            const qreal clockW = std::ceil(textWidth(cf, QStringLiteral("0:00:00")));
            g.clock = QRectF(g.pill.right() - padH - clockW, g.pill.top(), clockW, rowH);
        }
        y += rowH;
    }

    // Note row.
    if (showsNoteRow(in)) {
        y += gap;
        const qreal h = lineHeight(F::note) + 6;
        // Padding, icon, gap, text and padding: a text of 90 px gives 118, capped at the width
        // inside the insets. paintNoteRow() uses the same offsets.
        const qreal w = std::min(right - left, 7 + 10 + 4 + textWidth(F::note, *in.note) + 7);
        g.noteRow = QRectF(left, y, std::ceil(w), h);
        y += h;
    }
    // Rows plus the bottom inset, which may be less than the height of `size`.
    g.contentHeight = y + pad;
    return g;
}

int height(const ExtensionCardInputs &in, int width)
{
    // The rows' heights alone, as layout() stacks them: the panel asks this
    // for every extension on each poll, and measuring texts would dominate.
    Q_UNUSED(width);
    const qreal gap = spacing(in);
    qreal y = inset(in) + headerHeight(in);
    if (in.style == Style::tile && !compactTile(in))
        y += gap + lineHeight(F::subtitle);
    // Chooses by ext.calls while layout() asks primaryCall(); the two must agree on whether there
    // is a call, or the height won't fit the rows.
    y += gap + (in.ext.calls.isEmpty() ? statusRowHeight(in) : pillHeight(in));
    if (showsNoteRow(in))
        y += gap + lineHeight(F::note) + 6;
    const int h = int(std::ceil(y + inset(in)));
    // A person card has a minimum height: without a note it adds up to 14 + 40 + 8 + 22 + 14 = 98
    // and is raised to 104. The rows stack from the top, so the extra 6 px end up at the bottom.
    return in.style == Style::person ? std::max(104, h) : h;
}

// Returns the first listed part that contains the position. Where rectangles overlap the earlier
// one wins, so the pickup and call buttons come first. The pill and the clock are not listed, and
// a position on them alone yields Part::none.
Part partAt(const Geometry &g, QPointF pos)
{
    const std::pair<const QRectF *, Part> order[] = {
        {&g.pickupButton, Part::pickup}, {&g.callButton, Part::call}, {&g.star, Part::star},
        {&g.more, Part::more},           {&g.keyBadge, Part::keyBadge}, {&g.ownBadge, Part::ownBadge},
        {&g.noteIcon, Part::noteIcon},   {&g.dndIcon, Part::dndIcon},   {&g.noteRow, Part::noteRow},
    };
    for (const auto &[rect, part] : order) {
        // Parts that are not shown keep an empty rectangle and are passed over.
        if (!rect->isEmpty() && rect->contains(pos))
            return part;
    }
    return Part::none;
}

namespace {

void paintOwnBadge(QPainter &p, const Geometry &g, const QColor &color)
{
    if (g.ownBadge.isEmpty())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.92));
    const qreal r = g.ownBadge.height() / 2;
    p.drawRoundedRect(g.ownBadge, r, r);
    drawText(p, F::ownBadge, color, g.ownBadge, QStringLiteral("Tú"), Qt::AlignCenter);
}

void paintTrailing(QPainter &p, const ExtensionCardInputs &in, const Geometry &g)
{
    if (!g.noteIcon.isEmpty())
        drawIcon(p, QStringLiteral("note.text"), white(0.9), g.noteIcon, ui::Size::icon9);
    if (!g.dndIcon.isEmpty())
        drawIcon(p, QStringLiteral("minus.circle.fill"), white(0.9), g.dndIcon, ui::Size::icon10);
    if (!g.star.isEmpty())
        drawIcon(p, in.isFavorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
                 white(in.isFavorite ? 1.0 : 0.7), g.star,
                 in.style == Style::person ? ui::Size::icon12 : ui::Size::icon10);
}

void paintMore(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, bool hovering)
{
    if (g.more.isEmpty())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(white(hovering ? 0.28 : 0.18));
    p.drawRoundedRect(g.more, ui::Radius::r6, ui::Radius::r6);
    drawIcon(p, QStringLiteral("ellipsis"), Qt::white, g.more, compactTile(in) ? ui::Size::icon11 : ui::Size::icon14);
}

void paintCapsule(QPainter &p, const QRectF &r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Draws the header from the rectangles and finds the name's room again from them. Inset, header
// height and line heights must be the ones layout() used, or texts and badges drift apart.
void paintHeader(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const Presence &look)
{
    const qreal pad = inset(in);
    const qreal left = pad;
    const qreal headH = headerHeight(in);
    const qreal midY = pad + headH / 2;
    qreal trailingLeft = g.card.width() - pad;
    // The leftmost visible badge limits the texts; without badges the right inset does.
    for (const QRectF *r : {&g.star, &g.dndIcon, &g.noteIcon}) {
        if (!r->isEmpty())
            trailingLeft = std::min(trailingLeft, r->left());
    }
    if (in.style == Style::person) {
        const QRectF avatar(left, pad, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.22));
        p.drawEllipse(avatar);
        drawText(p, F::initials, Qt::white, avatar, initials(in.ext), Qt::AlignCenter);
        if (!g.keyBadge.isEmpty()) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(g.keyBadge, ui::Radius::r5, ui::Radius::r5);
            // The dereference relies on layout(), which sets keyBadge only when there is a
            // favourite key.
            drawText(p, F::keyBadge, look.color, g.keyBadge, QString::number(*in.favoriteKey), Qt::AlignCenter);
        }
        const qreal nameX = left + 50;
        const qreal nameH = lineHeight(F::personName);
        const qreal subH = lineHeight(F::personSubtitle);
        const qreal top = midY - (nameH + 1 + subH) / 2;
        const qreal nameRight = g.ownBadge.isEmpty() ? trailingLeft - 4 : g.ownBadge.left() - 6;
        drawText(p, F::personName, Qt::white, QRectF(nameX, top, std::max<qreal>(0, nameRight - nameX), nameH),
                 in.ext.displayName());
        // The own badge sits on the name's line, so the subtitle may run on underneath it up to
        // the trailing badges.
        drawText(p, F::personSubtitle, white(0.82),
                 QRectF(nameX, top + nameH + 1, std::max<qreal>(0, trailingLeft - 4 - nameX), subH), in.ext.subtitle());
    } else {
        const bool compact = compactTile(in);
        qreal x = left;
        const QString type = typeSymbol(in.ext.type);
        if (!type.isEmpty()) {
            drawIcon(p, type, white(0.9), QRectF(x, midY - 5, 10, 10), ui::Size::icon10);
            x += 16;
        }
        qreal nameRight = g.ownBadge.isEmpty() ? trailingLeft - 4 : g.ownBadge.left() - 6;
        if (compact && looksLikeName(in.ext.name)) {
            const qreal w = textWidth(F::shortNumber, in.ext.shortNumber());
            // One pixel wider than measured, so that rounding the width down in laidOut() doesn't
            // elide a text that fits. Other boxes sized by their own text add the 1 for the same
            // reason.
            const QRectF box(trailingLeft - 6 - w, midY - lineHeight(F::shortNumber) / 2, w + 1, lineHeight(F::shortNumber));
            drawText(p, F::shortNumber, white(0.8), box, in.ext.shortNumber(), Qt::AlignRight | Qt::AlignVCenter);
            // With an own badge the name already ends before that badge, which layout() placed
            // with the number's width in mind.
            if (g.ownBadge.isEmpty())
                nameRight = box.left() - 4;
        }
        const F nf = compact ? F::tileNameCompact : F::tileName;
        drawText(p, nf, Qt::white, QRectF(x, midY - lineHeight(nf) / 2, std::max<qreal>(0, nameRight - x), lineHeight(nf)),
                 in.ext.displayName());
    }
    paintOwnBadge(p, g, look.color);
    paintTrailing(p, in, g);
}

// Has four outcomes: "Ext. 204 · Ventas" with name and label, "Ext. 204" with a name alone, the
// label by itself without a name, and "Sin nombre asignado" with neither.
void paintSubtitle(QPainter &p, const ExtensionCardInputs &in, qreal y, qreal width)
{
    const qreal pad = inset(in);
    const qreal h = lineHeight(F::subtitle);
    qreal x = pad;
    const qreal right = width - pad;
    const bool named = looksLikeName(in.ext.name);
    const QString label = sectionLabel(in.ext);
    if (named) {
        const QString ext = QStringLiteral("Ext. ") + in.ext.shortNumber();
        const qreal w = textWidth(F::subtitle, ext);
        drawText(p, F::subtitle, white(0.85), QRectF(x, y, std::min(w + 1, right - x), h), ext);
        x += w + 4;
    }
    if (label.isEmpty()) {
        if (!named)
            drawText(p, F::subtitle, white(0.7), QRectF(x, y, std::max<qreal>(0, right - x), h),
                     QStringLiteral("Sin nombre asignado"));
        return;
    }
    if (named) {
        const qreal w = textWidth(F::subtitle, QStringLiteral("·"));
        drawText(p, F::subtitle, white(0.5), QRectF(x, y, w + 1, h), QStringLiteral("·"));
        x += w + 4;
    }
    drawText(p, F::subtitle, white(0.75), QRectF(x, y, std::max<qreal>(0, right - x), h), label);
}

// Draws the row for a card without a call; `y` is the row's top as stacked by paint().
void paintStatus(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const Presence &look, qreal y)
{
    const qreal pad = inset(in);
    const bool isRoomy = roomy(in);
    const qreal h = statusRowHeight(in);
    const qreal sym = isRoomy ? 10 : 9;
    drawIcon(p, look.symbol, white(0.95), QRectF(pad, y + (h - sym) / 2, sym, sym), sym + 1);
    qreal right = g.card.width() - pad;
    // The call button lies to the left of "more", so it is tested first; the label ends 5 px
    // before whichever comes first.
    if (!g.callButton.isEmpty())
        right = g.callButton.left() - 5;
    else if (!g.more.isEmpty() && (in.style == Style::person || compactTile(in)))
        right = g.more.left() - 5;
    const qreal x = pad + sym + 5;
    drawText(p, isRoomy ? F::statusRoomy : F::statusCompact, white(0.95), QRectF(x, y, std::max<qreal>(0, right - x), h),
             look.label);
    if (!g.callButton.isEmpty()) {
        paintCapsule(p, g.callButton);
        if (isRoomy) {
            const F f = in.style == Style::person ? F::callPerson : F::callTile;
            const qreal textW = textWidth(f, QStringLiteral("Llamar"));
            const qreal contentW = 10 + 4 + textW;
            // Centres icon, gap and word as one group; the word then starts 14 px in, after the 10
            // px icon and the 4 px gap.
            const qreal cx = g.callButton.center().x() - contentW / 2;
            drawIcon(p, QStringLiteral("phone.fill"), look.color, QRectF(cx, g.callButton.center().y() - 5, 10, 10),
                     ui::Size::icon10);
            drawText(p, f, look.color, QRectF(cx + 14, g.callButton.top(), textW + 1, g.callButton.height()),
                     QStringLiteral("Llamar"));
        } else {
            drawIcon(p, QStringLiteral("phone.fill"), look.color, g.callButton, ui::Size::icon9);
        }
    }
}

// Works from both ends: the icon moves `x` right, the tail moves `tailLeft` left, and the peer is
// drawn last in what remains. This makes the peer text the part that shrinks when the pill is
// narrow.
void paintPill(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const Presence &look, const PaintState &state)
{
    const std::optional<LiveCall> call = in.ext.primaryCall();
    if (!call || g.pill.isEmpty())
        return;
    const bool isRoomy = roomy(in);
    const qreal padH = isRoomy ? ui::Space::s8 : ui::Space::s6;
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.2));
    p.drawRoundedRect(g.pill, ui::Radius::r7, ui::Radius::r7);
    const qreal midY = g.pill.center().y();
    qreal x = g.pill.left() + padH;
    drawIcon(p, callIcon(in, *call), Qt::white, QRectF(x, midY - 5, 10, 10), ui::Size::icon10);
    x += 10 + 6;
    qreal tailLeft = g.pill.right() - padH;
    if (in.ext.isRinging()) {
        if (in.isOwn) {
            const qreal w = textWidth(F::pillWord, QStringLiteral("Sonando"));
            tailLeft -= w;
            drawText(p, F::pillWord, Qt::white, QRectF(tailLeft, g.pill.top(), w + 1, g.pill.height()),
                     QStringLiteral("Sonando"));
        } else if (!g.pickupButton.isEmpty()) {
            tailLeft = g.pickupButton.left();
            paintCapsule(p, g.pickupButton);
            const qreal textW = textWidth(F::pickup, QStringLiteral("Capturar"));
            qreal cx = g.pickupButton.center().x() - (textW + (isRoomy ? 11.5 : 0)) / 2;
            if (isRoomy) {
                drawIcon(p, QStringLiteral("hand.raised.fill"), look.color,
                         QRectF(cx, g.pickupButton.center().y() - 4.5, 9, 9), ui::Size::icon9);
                cx += 11.5;
            }
            drawText(p, F::pickup, look.color, QRectF(cx, g.pickupButton.top(), textW + 1, g.pickupButton.height()),
                     QStringLiteral("Capturar"));
        }
    } else {
        tailLeft = g.clock.left();
        if (call->state == LiveCallState::held) {
            const qreal w = textWidth(F::pillWord, QStringLiteral("Espera"));
            // The same word width and 6 px gap that layout() added to the tail for a held call.
            tailLeft -= w + 6;
            drawText(p, F::pillWord, Qt::white, QRectF(tailLeft, g.pill.top(), w + 1, g.pill.height()),
                     QStringLiteral("Espera"));
        }
        // With withClock off the clock's room stays empty, and paintClock() can draw the time
        // there separately.
        if (state.withClock)
            paintClock(p, in, g, state.now);
    }
    drawText(p, isRoomy ? F::peerRoomy : F::peerCompact, Qt::white,
             QRectF(x, g.pill.top(), std::max<qreal>(0, tailLeft - 6 - x), g.pill.height()), peerText(*call));
}

// The text is dereferenced without a test of its own: noteRow is non-empty only when layout() saw
// a note, so geometry and inputs must belong together.
void paintNoteRow(QPainter &p, const ExtensionCardInputs &in, const Geometry &g)
{
    if (g.noteRow.isEmpty())
        return;
    p.setPen(Qt::NoPen);
    QColor shade(Qt::black);
    shade.setAlphaF(0.14f);
    p.setBrush(shade);
    p.drawRoundedRect(g.noteRow, ui::Radius::r6, ui::Radius::r6);
    const qreal midY = g.noteRow.center().y();
    drawIcon(p, QStringLiteral("note.text"), Qt::white, QRectF(g.noteRow.left() + 7, midY - 5, 10, 10),
             ui::Size::icon10);
    const qreal x = g.noteRow.left() + 7 + 10 + 4;
    drawText(p, F::note, Qt::white, QRectF(x, g.noteRow.top(), std::max<qreal>(0, g.noteRow.right() - 7 - x), g.noteRow.height()),
             *in.note);
}

void paintDropHint(QPainter &p, const ExtensionCardInputs &in, const Geometry &g)
{
    // Half the 2.5 px pen, so the stroke's outer edge lies on the card's edge instead of being cut
    // off.
    const QRectF r = g.card.adjusted(1.25, 1.25, -1.25, -1.25);
    QPen pen(ui::Color::brand(), 2.5);
    // Dash lengths count in pen widths: 6 / 2.5 = 2.4 widths makes dashes and gaps of 6 px each.
    pen.setDashPattern({6 / 2.5, 6 / 2.5});
    p.setPen(pen);
    p.setBrush(white(0.85));
    p.drawRoundedRect(r, ui::Radius::r14, ui::Radius::r14);
    const QString text = QStringLiteral("Soltar para pasar a ") + in.ext.displayName();
    const FontSet &fs = fonts(F::dropHint);
    const qreal maxText = std::max<qreal>(0, r.width() - 12 - 16 - 4);
    // The text shrinks to the space beside the icon, and with a long name laidOut() elides it,
    // while icon and text stay centred as a group.
    const qreal textW = std::min(fs.metrics.horizontalAdvance(text) + 1, maxText);
    const qreal x = r.center().x() - (16 + 4 + textW) / 2;
    drawIcon(p, QStringLiteral("arrow.right.circle.fill"), ui::Color::brand(), QRectF(x, r.center().y() - 7, 14, 14),
             ui::Size::icon14);
    drawText(p, F::dropHint, ui::Color::brand(), QRectF(x + 18, r.top(), textW, r.height()), text);
}

} // namespace

// Draws the running time alone. Nothing is drawn without a call or while the extension rings,
// since layout() sets no clock rectangle then.
void paintClock(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const QDateTime &now)
{
    const std::optional<LiveCall> call = in.ext.primaryCall();
    if (!call || g.clock.isEmpty())
        return;
    // Drawn every second: from glyphs laid out once, not as a new text.
    p.setPen(Qt::white);
    ui::drawClockText(p, fonts(roomy(in) ? F::clockRoomy : F::clockCompact).font, g.clock, Qt::AlignRight,
                      LiveClock::text(call->startedAt, now));
}

// `amount` acts as the ring's opacity, so values between 0 and 1 can fade it in or out; anything
// above 1 counts as 1. The painter's state is restored for the caller.
void paintSelection(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, qreal amount)
{
    if (amount <= 0)
        return;
    const qreal radius = cornerRadius(in);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::withOpacity(ui::Color::brand(), std::min<qreal>(amount, 1)), 3));
    p.setBrush(Qt::NoBrush);
    // The 3 px pen is centred on a path 1.5 px inside the card. Taking 1.5 off the radius as well
    // keeps the outer edge on the card's corners: 16 becomes 14.5 for a person card.
    p.drawRoundedRect(g.card.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    p.restore();
}

// Paints in layers: fill, header, rows, then pulse, selection ring and drop hint on top. `g` must
// come from layout() with the same inputs and hover state.
void paint(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const PaintState &state)
{
    const Presence look = presence(in);
    const qreal radius = cornerRadius(in);
    QColor fill = look.color;
    // Offline cards are faded so that they recede. Do not disturb and idle services keep their
    // full colour, as they are shown with a look of their own even when the raw presence is
    // offline.
    if (in.ext.presence == PresenceState::offline && !in.ext.dnd && !showsAsService(in))
        fill.setAlphaF(0.42f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(g.card, radius, radius);

    paintHeader(p, in, g, look);
    // Repeats the stacking of layout(), because the subtitle and status rows have no rectangle in
    // `g` and are given their top here.
    qreal y = inset(in) + headerHeight(in);
    const qreal gap = spacing(in);
    if (in.style == Style::tile && !compactTile(in)) {
        y += gap;
        paintSubtitle(p, in, y, g.card.width());
        y += lineHeight(F::subtitle);
    }
    y += gap;
    if (in.ext.primaryCall())
        paintPill(p, in, g, look, state);
    else
        paintStatus(p, in, g, look, y);
    paintMore(p, in, g, state.hovering);
    paintNoteRow(p, in, g);

    if (state.pulse && in.ext.isRinging())
        state.pulse->paint(p, g.card, state.pulseMs);
    // An explicit amount in the paint state, such as a half-faded ring, overrides the plain
    // selected flag.
    paintSelection(p, in, g, state.selection.value_or(in.isSelected ? 1.0 : 0.0));
    // Last, since its nearly opaque white panel is meant to cover the card's content while the
    // hint is readable on it.
    if (state.dropTargeted)
        paintDropHint(p, in, g);
}

} // namespace extcard
