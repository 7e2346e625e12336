// Every sheet of the chat, and the contact panel, wears the kit's sheet
// header: its title and line shown whole, its close (in the header or the
// sheet's footer) closing it, Escape doing the same, the template picker's
// header following its step.
#include "SheetsFixture.h"

#include "chat/views/sheets/WAContactInfoPanel.h"
#include "chat/views/sheets/WAMediaViewer.h"
#include "chat/views/sheets/WANewChatSheet.h"
#include "chat/views/sheets/WATemplatePicker.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "support/MediaServer.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SheetHeader.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace sheetstest;

namespace {

// One sheet as its opener shows it.
struct Opened {
    std::unique_ptr<QWidget> sheet;
    SheetHeader *header = nullptr;
    // What the user presses to close it: the header's close, or the footer's.
    QAbstractButton *close = nullptr;
    // Where Escape is typed, after some text when it is a field.
    QWidget *escapeTarget = nullptr;
};

class SheetHeaders : public SheetsTest {
protected:
    template <typename Sheet>
    Opened opened(std::unique_ptr<Sheet> sheet, QAbstractButton *close, QWidget *escapeTarget = nullptr)
    {
        present(*sheet);
        Opened o;
        o.header = sheet->header();
        o.close = close;
        o.escapeTarget = escapeTarget ? escapeTarget : sheet.get();
        o.sheet = std::move(sheet);
        return o;
    }

    Opened newChat()
    {
        auto s = std::make_unique<WANewChatSheet>(services(), [](qint64) {});
        QAbstractButton *cancel = s->cancelButton();
        QLineEdit *phone = s->phoneField();
        return opened(std::move(s), cancel, phone);
    }
    Opened templates()
    {
        auto p = std::make_unique<WATemplatePicker>(chat(6), services(), [this] { ++m_closes; });
        QAbstractButton *cancel = p->cancelButton();
        return opened(std::move(p), cancel);
    }
    Opened transfer()
    {
        auto s = std::make_unique<WATransferSheet>(store().conversation(7).value_or(Conversation{}), services(),
                                                   [](const WATransferTarget &) {});
        QAbstractButton *cancel = s->cancelButton();
        return opened(std::move(s), cancel);
    }
    Opened photo()
    {
        ConversationMessage m;
        m.id = 73;
        m.conversationId = 7;
        m.messageType = ConversationMessageType::image;
        m.senderName = u"Carmen Ruiz"_s;
        m.createdAt = m_photoTakenAt;
        m.localMediaData = pngBytes(400, 300, QColor(0x53, 0xBD, 0xEB));
        auto v = std::make_unique<WAMediaViewer>(m, services());
        QAbstractButton *close = v->closeButton();
        return opened(std::move(v), close);
    }
    Opened panel()
    {
        auto p = std::make_unique<WAContactInfoPanel>(chat(2), services(), [] {}, [this] { ++m_closes; });
        p->resize(WAContactInfoPanel::panelWidth, 720);
        QAbstractButton *close = p->header()->closeButton();
        return opened(std::move(p), close);
    }

    // A dialog is gone; the panel (no window of its own) told its opener.
    bool closed(const Opened &o, int closesBefore) const
    {
        if (qobject_cast<QDialog *>(o.sheet.get()))
            return !o.sheet->isVisible();
        return m_closes > closesBefore;
    }

    int m_closes = 0;
    const QDateTime m_photoTakenAt = QDateTime::currentDateTime();
};

} // namespace

TEST_F(SheetHeaders, EverySheetWearsTheKitsHeaderAndItsCloseAndEscapeCloseIt)
{
    m_addressBook.insert(6, u"Andrés (taller)"_s);
    struct Case {
        const char *name;
        std::function<Opened()> open;
        QString title;
        std::optional<QString> subtitle;
        // The close as shown: its text, or its tooltip for a symbol.
        QString closeShown;
        // The sheet's screen keeps "Cancelar" in its footer.
        bool closeInFooter;
        QColor background;
        // A panel inside the window leaves Escape to the chat.
        bool escapeCloses;
    };
    const Case cases[] = {
        {"new chat", [this] { return newChat(); }, u"Nuevo chat de WhatsApp"_s,
         u"Si ya existe un chat con este número, se abrirá ese chat."_s, u"Cancelar"_s, true, ui::Color::surface(),
         true},
        {"template picker", [this] { return templates(); }, u"Enviar una plantilla"_s,
         u"Plantillas aprobadas por WhatsApp para Andrés (taller)"_s, u"Cancelar"_s, true, ui::Color::surface(), true},
        {"transfer", [this] { return transfer(); }, u"Transferir chat"_s, u"Carmen Ruiz"_s, u"Cancelar"_s, false,
         ui::Color::surface(), true},
        {"photo viewer", [this] { return photo(); }, u"Carmen Ruiz"_s,
         u"Hoy · "_s + m_photoTakenAt.toString(u"HH:mm"_s), u"Cerrar"_s, false, ui::Color::surface(),
         true},
        {"contact panel", [this] { return panel(); }, u"Info. del contacto"_s, std::nullopt, u"Cerrar"_s, false,
         ui::colorFromHex(u"F0F2F5"), false},
    };
    // The look of the new-chat sheet's "Cancelar", first in the table: every
    // close with a title wears it, a standard button, none the brand's blue.
    QColor neutralFace;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Opened o = c.open();
        ASSERT_NE(o.header, nullptr);
        EXPECT_EQ(o.sheet->findChildren<SheetHeader *>(), QList<SheetHeader *>{o.header}) << "one header, the kit's";
        EXPECT_EQ(o.header->title(), c.title);
        EXPECT_TRUE(pictures::showsText(*o.sheet, c.title));
        EXPECT_EQ(o.header->subtitle(), c.subtitle);
        EXPECT_EQ(pictures::textColour(*o.header, c.title), ui::colorFromHex(u"111B21"));
        if (c.subtitle) {
            EXPECT_TRUE(pictures::showsText(*o.sheet, *c.subtitle));
            EXPECT_EQ(pictures::textColour(*o.header, *c.subtitle), ui::colorFromHex(u"667781"));
        }
        // The kit's header on the chat's ground, with the chat's hairline under it.
        const QImage drawn = o.header->grab().toImage();
        const int w = o.header->width();
        const int h = o.header->height();
        EXPECT_TRUE(pictures::dominantIs(drawn, QRect(0, 0, w, h - 1), c.background));
        EXPECT_TRUE(pictures::dominantIs(drawn, QRect(0, h - 1, w, 1), ui::colorFromHex(u"E9EDEF"), 2));

        ASSERT_NE(o.close, nullptr);
        EXPECT_TRUE(o.close->isVisible());
        EXPECT_TRUE(o.close->isEnabled());
        EXPECT_EQ(o.header->closeButton() == nullptr, c.closeInFooter);
        if (!c.closeInFooter) {
            EXPECT_EQ(o.header->closeButton(), o.close);
        }
        if (o.close->text().isEmpty()) {
            EXPECT_EQ(o.close->toolTip(), c.closeShown);
        } else {
            EXPECT_EQ(o.close->text(), c.closeShown);
            EXPECT_TRUE(pictures::showsText(*o.sheet, c.closeShown));
            const QColor ink = pictures::textColour(*o.sheet, c.closeShown);
            EXPECT_EQ(ink, ui::colorFromHex(u"667781"));
            EXPECT_NE(ink, ui::Color::brand());
            const QColor face =
                pictures::dominantColour(o.sheet->grab().toImage(), pictures::areaOf(*o.sheet, *o.close));
            if (!neutralFace.isValid())
                neutralFace = face;
            EXPECT_TRUE(pictures::near(face, neutralFace, 2)) << "the face of the other sheets' Cancelar";
        }
        int before = m_closes;
        QTest::mouseClick(o.close, Qt::LeftButton);
        EXPECT_TRUE(closed(o, before)) << "its close closes it";
        o = {};

        Opened again = c.open();
        if (auto *field = qobject_cast<QLineEdit *>(again.escapeTarget))
            QTest::keyClicks(field, u"612"_s);
        before = m_closes;
        QTest::keyClick(again.escapeTarget, Qt::Key_Escape);
        EXPECT_EQ(closed(again, before), c.escapeCloses) << "Escape does what the close does";
        again = {};
        EXPECT_TRUE(quiet());
    }
}

TEST_F(SheetHeaders, TemplatePickerHeaderFollowsItsStep)
{
    m_addressBook.insert(6, u"Andrés (taller)"_s);
    Opened o = templates();
    auto &picker = static_cast<WATemplatePicker &>(*o.sheet);
    ASSERT_TRUE(eventwaits::runUntil([&] { return picker.templateRow(0) != nullptr; }));
    EXPECT_FALSE(picker.backButton()->isVisible());
    QTest::mouseClick(picker.templateRow(0), Qt::LeftButton);
    ASSERT_EQ(picker.content(), WATemplatePicker::Content::form);
    EXPECT_EQ(o.header->title(), u"Recordatorio Cita"_s);
    EXPECT_TRUE(pictures::showsText(picker, u"Recordatorio Cita"_s));
    EXPECT_TRUE(pictures::showsNoText(picker, u"Enviar una plantilla"_s));
    EXPECT_TRUE(pictures::showsText(picker, u"Rellena las variables y revisa la vista previa"_s));
    ASSERT_TRUE(picker.backButton()->isVisible());
    EXPECT_EQ(picker.backButton()->toolTip(), u"Volver a las plantillas"_s);

    QTest::mouseClick(picker.backButton(), Qt::LeftButton);
    EXPECT_EQ(o.header->title(), u"Enviar una plantilla"_s);
    EXPECT_TRUE(pictures::showsText(picker, u"Plantillas aprobadas por WhatsApp para Andrés (taller)"_s));
    EXPECT_FALSE(picker.backButton()->isVisible());

    // Escape in a field with a value typed is "Cancelar": nothing is sent.
    QTest::mouseClick(picker.templateRow(0), Qt::LeftButton);
    QTest::keyClicks(picker.variableField(u"1"_s), u"Ana"_s);
    QTest::keyClick(picker.variableField(u"1"_s), Qt::Key_Escape);
    EXPECT_EQ(m_closes, 1);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(requestsTo(u"/api/conversations.php?action=send"_s).isEmpty());
}
