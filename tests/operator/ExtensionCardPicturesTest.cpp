// Pictures of the extension card in every state, in both styles and both
// tile densities at scale 1 and 2: each card filled with its state's colour
// and reading its name and state whole.
#include "operator/CardHost.h"
#include "operator/CardSamples.h"
#include "operator/views/cards/ExtensionCardLook.h"
#include "support/Pictures.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

using Style = ExtensionCardInputs::Style;

namespace {

// The texts of the card's cached picture, painted again onto a recorder.
QList<pictures::DrawnText> cardTexts(const ExtensionCardView &card, const QDateTime &now)
{
    const ExtensionCardInputs &in = card.inputs();
    const extcard::Geometry g = extcard::layout(in, card.hovering(), QSizeF(card.size()));
    extcard::PaintState state;
    state.hovering = card.hovering();
    state.dropTargeted = card.dropTargeted();
    state.now = now;
    return pictures::paintedTexts(card.size(), [&](QPainter &p) { extcard::paint(p, in, g, state); });
}

// What each sample must look like: the colour its card is filled with (none
// for the faded offline ones, the drop target's wash and the ringing ones,
// which pulse white over theirs), the words that name it and whether its
// state word shows (a card with a call shows the call instead).
struct Look {
    const char *caption;
    QColor fill;
    const char *title;
    bool word;
};

QList<Look> looks()
{
    const QColor free = ui::Color::success();
    const QColor busy = ui::Color::alert();
    const QColor purple = ui::Hue::purple();
    return {{"libre", free, "Ana García", true},
            {"sonando", QColor(), "Luis Romero", false},
            {"sonando 20 s", QColor(), "Marta Gil", false},
            {"sonando 45 s", QColor(), "Pedro Sanz", false},
            {"libre, llamada sonando", QColor(), "Sara Núñez", false},
            {"en llamada", busy, "Jorge Vidal", false},
            {"en llamada, saliente", busy, "Elena Ruiz", false},
            {"en espera", busy, "Raúl Ortega", false},
            {"aparcada (espera sin hora)", busy, "Nuria Campos", false},
            {"no molestar", purple, "Carmen León", true},
            {"no molestar, en llamada", busy, "Iván Prieto", true},
            {"desconectado", QColor(), "Laura Peña", true},
            {"sin nombre", QColor(), "Ext. 113", true},
            {"servicio", purple, "Asistente IA", true},
            {"cola", free, "Atención al cliente", true},
            {"seleccionada", free, "Recepción Norte", true},
            {"favorita, tecla 3", free, "Dirección", true},
            {"nota", busy, "Soporte técnico", false},
            {"propia, sonando", QColor(), "Operadora", false},
            {"soltar aquí", QColor(), "Almacén", false}};
}

void keepSheet(const QString &name, Style style, PanelDensity density, const QDateTime &now, CardHost &host)
{
    const QList<cardsamples::Sample> samples = cardsamples::all(now);
    const QList<Look> expected = looks();
    ASSERT_EQ(samples.size(), expected.size());
    const int columns = 4;
    const int width = style == Style::person ? 250 : 220;
    QWidget sheet;
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    sheet.setPalette(pal);
    sheet.setAutoFillBackground(true);
    QList<ExtensionCardView *> cards;
    int x = 16;
    int y = 16;
    int rowHeight = 0;
    int column = 0;
    for (const cardsamples::Sample &s : samples) {
        ExtensionCardInputs in = s.in;
        in.style = style;
        in.density = density;
        auto *caption = new QLabel(QString::fromUtf8(s.caption), &sheet);
        caption->setFont(ui::systemFont(11));
        caption->setGeometry(x, y, width, 16);
        auto *card = new ExtensionCardView(host.services(), &sheet);
        card->setInputs(in);
        const int h = ExtensionCardView::preferredHeight(in, width);
        card->setGeometry(x, y + 20, width, h);
        if (s.dropHint)
            card->setProperty("dropHint", true);
        cards.append(card);
        rowHeight = std::max(rowHeight, h + 20);
        if (++column == columns) {
            column = 0;
            x = 16;
            y += rowHeight + 16;
            rowHeight = 0;
        } else {
            x += width + 16;
        }
    }
    sheet.resize(16 + columns * (width + 16), y + rowHeight + 16);
    sheet.show();
    QCoreApplication::processEvents();
    for (ExtensionCardView *card : cards) {
        if (card->property("dropHint").toBool())
            ExtensionCardViewTestAccess::setDropTargeted(*card, true);
    }
    // One hovered card shows its shadow, star and brighter more-actions square.
    ExtensionCardViewTestAccess::setHovering(*cards.first(), true);
    QList<QWidget *> pulsing;
    for (ExtensionCardView *card : cards) {
        if (card->isPulsing())
            pulsing.append(card);
    }
    const pictures::Shots shots =
        pictures::keep(sheet, QStringLiteral("operator"), QStringLiteral("extension-cards-") + name, pulsing);
    EXPECT_TRUE(pictures::readable(sheet)) << "the captions";

    for (qsizetype i = 0; i < cards.size(); ++i) {
        const ExtensionCardView &card = *cards.at(i);
        const Look &look = expected.at(i);
        SCOPED_TRACE(name.toStdString() + ": " + look.caption);
        ASSERT_EQ(QString::fromUtf8(samples.at(i).caption), QString::fromUtf8(look.caption));
        const OperatorExtensionDTO &e = card.inputs().ext;
        const QList<pictures::DrawnText> texts = cardTexts(card, now);
        // The operator reads who it is and in what state; a caller's name or a
        // note may be shortened, the card's own words may not.
        EXPECT_TRUE(pictures::showsText(texts, QString::fromUtf8(look.title)));
        if (look.word) {
            EXPECT_TRUE(pictures::showsText(texts, extcard::presence(card.inputs()).label));
        }
        QStringList data{e.name};
        for (const LiveCall &c : e.calls)
            data << c.peerName.value_or(c.peerNumber) << c.peerNumber;
        if (card.inputs().note)
            data << *card.inputs().note;
        EXPECT_TRUE(pictures::textsFit(texts, {}, data));
        if (look.fill.isValid()) {
            EXPECT_TRUE(pictures::dominantIs(shots.one, pictures::areaOf(sheet, card), look.fill));
            EXPECT_TRUE(pictures::dominantIs(shots.two, pictures::areaOf(sheet, card), look.fill));
        }
    }
    // A card of its preferred height never runs into the captions below it.
    QList<QWidget *> placed(cards.cbegin(), cards.cend());
    for (QLabel *caption : sheet.findChildren<QLabel *>())
        placed.append(caption);
    EXPECT_TRUE(pictures::apart(placed));
}

} // namespace

// Every state in both styles and both tile densities, each card filled with
// its state's colour and reading its name and state whole.
TEST(ExtensionCardPictures, KeepsEveryStateInBothStyles)
{
    CardHost host;
    const QDateTime now = host.m_clock.now();
    keepSheet(QStringLiteral("person"), Style::person, PanelDensity::comfortable, now, host);
    keepSheet(QStringLiteral("tile"), Style::tile, PanelDensity::comfortable, now, host);
    keepSheet(QStringLiteral("tile-compact"), Style::tile, PanelDensity::compact, now, host);
}
