/*
 * Draws a round avatar: a coloured disc with up to two initials, or a grey one with a person
 * symbol when the name yields none. Channels other than WhatsApp add a small mark at the lower
 * right. The static paint does the drawing on a given painter, so an avatar can be drawn without a
 * widget; the widget only keeps the values and passes them on. showsChannelMark decides both the
 * mark and the room sizeHint leaves for it, which keeps the two in step.
 */
#include "chat/views/sheets/WAAvatar.h"

#include "chat/data/WAChatDisplay.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// The mark sits this far past the disc's corner, ringed this wide.
constexpr qreal kMarkShift = 2;
constexpr qreal kMarkRing = 2;
constexpr qreal kSmallestWithMark = 36;

// Takes what a reader sees as one character, so an emoji or a letter with a combining accent is
// not cut in half.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word.left(1);
}

void drawSymbol(QPainter &p, const QString &symbol, const QColor &color, const QRectF &box)
{
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Icons come in whole sizes of at least 1, so the box's width is rounded and the glyph centred
    // in the box again below.
    const int size = std::max(1, int(std::lround(box.width())));
    const QPixmap glyph = ui::icon(symbol, color, size, ratio);
    if (glyph.isNull())
        return;
    p.drawPixmap(QRectF(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size), glyph,
                 QRectF(glyph.rect()));
}

} // namespace

WAAvatar::WAAvatar(const QString &name, ConversationChannel channel, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_channel(channel)
    , m_size(size)
{
    setFixedSize(sizeHint());
    setAccessibleName(name);
}

void WAAvatar::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    setAccessibleName(name);
    update();
}

QSize WAAvatar::sizeHint() const
{
    // Room for the mark that reaches past the corner.
    const int extra = showsChannelMark(m_channel, m_size) ? int(kMarkShift + kMarkRing / 2 + 1) : 0;
    // The disc reaches 2 past the corner, the outer half of its ring 1 more, and 1 is spare: an
    // avatar of 36 with a mark asks for 40.
    return {m_size + extra, m_size + extra};
}

void WAAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_name, m_channel);
}

bool WAAvatar::showsChannelMark(ConversationChannel channel, qreal size)
{
    return channel != ConversationChannel::whatsapp && size >= kSmallestWithMark;
}

QString WAAvatar::initials(const QString &name)
{
    QString out;
    int taken = 0;
    // Repeated spaces give no empty words. "Ana María López" gives "AM".
    for (const QString &word : name.split(u' ', Qt::SkipEmptyParts)) {
        if (taken == 2)
            break;
        out += firstGrapheme(word);
        ++taken;
    }
    out = out.toUpper();
    if (out.isEmpty())
        return {};
    // A letter outside the basic plane takes two QChars, which must be joined before the test.
    // Only the first character decides: "Ana 2" gives "A2", while "+34 600" gives nothing and so
    // gets the symbol.
    const char32_t first = out.at(0).isHighSurrogate() && out.size() > 1
        ? QChar::surrogateToUcs4(out.at(0), out.at(1))
        : char32_t(out.at(0).unicode());
    return QChar::isLetter(first) ? out : QString();
}

void WAAvatar::paint(QPainter &p, const QRectF &rect, const QString &name, ConversationChannel channel)
{
    const qreal size = rect.width();
    const QString letters = initials(name);
    // The caller's pen, brush, font and hints come back with the restore at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(letters.isEmpty() ? ui::WAPalette::avatarGrey() : wa::avatarColor(name));
    p.drawEllipse(rect);
    if (!letters.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(ui::systemFont(size * 0.36, QFont::DemiBold));
        p.drawText(rect, Qt::AlignCenter, letters);
    } else {
        const qreal glyph = size * 0.5;
        // The symbol sits 6 % of the size below the centre: 3 for an avatar of 50.
        const QRectF box(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2 + size * 0.06, glyph, glyph);
        drawSymbol(p, QStringLiteral("person.fill"), Qt::white, box);
    }
    if (showsChannelMark(channel, size)) {
        const bool sms = channel == ConversationChannel::sms;
        const qreal mark = size * 0.38;
        // For a size of 50 the disc is 19 wide and ends 2 past the right and bottom edges, so a
        // caller must leave room there.
        const QRectF disc(rect.right() - mark + kMarkShift, rect.bottom() - mark + kMarkShift, mark, mark);
        // The pen is centred on the disc's outline, so half of the ring lies outside it.
        p.setPen(QPen(Qt::white, kMarkRing));
        p.setBrush(sms ? ui::WAPalette::smsMark() : ui::Color::accent());
        p.drawEllipse(disc);
        const qreal glyph = size * 0.17;
        drawSymbol(p, sms ? QStringLiteral("message.fill") : QStringLiteral("globe"), Qt::white,
                   QRectF(disc.center().x() - glyph / 2, disc.center().y() - glyph / 2, glyph, glyph));
    }
    p.restore();
}
