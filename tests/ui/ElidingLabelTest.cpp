// The kit's eliding label as a user reads it: the lines it paints at a
// width, "…" only where the text is cut, and the whole text in its tooltip
// then and only then, however the text reached it.
#include "ScreenTest.h"

#include "ui/Fonts.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"

#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr QChar kEllipsis(0x2026);

class ElidingLabelTest : public ScreenTest {
protected:
    QWidget page;
    ElidingLabel *label = new ElidingLabel(ui::systemFont(ui::FontSize::f12), ui::Color::textPrimary(), &page);

    // The label `width` wide, as tall as its lines want.
    void place(int width)
    {
        page.resize(width, 200);
        label->setGeometry(0, 0, width, label->hasHeightForWidth() ? label->heightForWidth(width) : label->sizeHint().height());
        page.show();
        QCoreApplication::processEvents();
    }

    QStringList painted()
    {
        QStringList lines;
        for (const pictures::DrawnText &t : pictures::drawnTexts(page))
            if (t.widget == label && t.legible())
                lines.append(t.text);
        return lines;
    }

    // What the tooltip reads, markup or not.
    QString tip() const
    {
        QTextDocument doc;
        doc.setHtml(label->toolTip());
        return Qt::mightBeRichText(label->toolTip()) ? doc.toPlainText() : label->toolTip();
    }
};

} // namespace

TEST_F(ElidingLabelTest, PaintsWhatFitsAndCutsTheRestWithAnEllipsisWholeInTheTooltip)
{
    const QString shortText = QStringLiteral("Conectado");
    const QString status = QStringLiteral("Error: credenciales rechazadas (401 Unauthorized)");
    const QString label3 = QStringLiteral("Recepción y centralita de la planta baja · Clínica Dental Sonrisas de "
                                          "Barcelona Centro (horario de tarde)");
    const struct {
        const char *name;
        QString text;
        int lines;
        int width;
        qsizetype painted;
        bool cut;
    } cases[] = {
        {"one line with room", shortText, 1, 200, 1, false},
        {"one line short of room", status, 1, 140, 1, true},
        {"two lines, one used", shortText, 2, 200, 1, false},
        {"two lines, both used", status, 2, 200, 2, false},
        {"two lines short of room", label3, 2, 200, 2, true},
        {"a word longer than the line", QStringLiteral("Presupuesto_reforma_cocina_2024_definitivo.pdf"), 2, 120, 2, true},
        {"its own line breaks", QStringLiteral("Planta baja\nRecepción"), 3, 200, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        label->setMaximumLines(c.lines);
        label->setText(c.text);
        place(c.width);
        const QStringList lines = painted();
        ASSERT_EQ(lines.size(), c.painted) << lines.join(u'|').toStdString();
        EXPECT_EQ(label->isElided(), c.cut);
        for (const QString &line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), c.width) << line.toStdString();
        if (c.cut) {
            EXPECT_TRUE(lines.last().endsWith(kEllipsis)) << lines.last().toStdString();
            EXPECT_TRUE(c.text.startsWith(lines.first().chopped(lines.size() == 1 ? 1 : 0)));
            EXPECT_EQ(tip(), c.text);
        } else {
            EXPECT_EQ(lines.join(u' '), QString(c.text).replace(u'\n', u' '));
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
        // A label given more lines asks for the height of those it paints.
        if (c.lines > 1) {
            EXPECT_EQ(label->heightForWidth(c.width), int(lines.size()) * label->fontMetrics().lineSpacing());
        }
    }
}

// The tooltip follows the room and the text, whichever way they change: a
// resize, a text set through QLabel's own setter while hidden, a font; a
// tooltip of the owner's stays as the owner set it; markup reads as written.
TEST_F(ElidingLabelTest, TheTooltipFollowsTheRoomAndTheTextAndLeavesAnOwnersAlone)
{
    const QString status = QStringLiteral("Error: credenciales rechazadas (401 Unauthorized)");
    label->setText(status);
    place(140);
    EXPECT_EQ(tip(), status);
    place(600);
    EXPECT_TRUE(label->toolTip().isEmpty()) << "wide enough, whole, nothing to repeat";

    page.hide();
    static_cast<QLabel *>(label)->setText(QStringLiteral("Error: <b>401</b> en la centralita de la planta baja"));
    place(140);
    EXPECT_EQ(tip(), QStringLiteral("Error: <b>401</b> en la centralita de la planta baja")) << "markup as written";

    label->setText(QStringLiteral("Conectado"));
    place(140);
    EXPECT_TRUE(label->toolTip().isEmpty());
    label->setFont(ui::systemFont(ui::FontSize::f28));
    label->setText(status);
    place(300);
    EXPECT_TRUE(label->isElided());
    EXPECT_EQ(tip(), status) << "cut at the larger font";

    label->setToolTip(QStringLiteral("Estado de tu línea"));
    place(600);
    place(140);
    EXPECT_EQ(label->toolTip(), QStringLiteral("Estado de tu línea"));
}
