// The copilot card against the backend stand-in over HTTPS: loading, the
// transcript unrolling on the injected clock, the summary, the transfer
// button, failures and a change of call while a fetch is out; pictures at
// scale 1 and 2 of what the card shows in each step.
#include "operator/QueueViewsWire.h"

#include "operator/views/cards/CopilotView.h"
#include "ui/Theme.h"

#include <QAbstractButton>

namespace {

const QString kCopilot = QStringLiteral("/api/operator.php?action=copilot");

QByteArray reply(const char *data)
{
    return QByteArray(R"({"success":false,"data":)") + data + "}";
}

} // namespace

// These text rules are static, so they are checked without a card, a clock or the backend.
TEST(CopilotRules, ChipAndTransferTexts)
{
    // The sentiment is matched exactly: "Positive" with a capital falls through to "Neutral", as
    // do an empty word and any other in this list that is not one of the two known ones.
    for (const auto &[sentiment, text] : {std::pair{"positive", "Positivo"}, std::pair{"negative", "Negativo"},
                                          std::pair{"Positive", "Neutral"}, std::pair{"", "Neutral"},
                                          std::pair{"neutral", "Neutral"}})
        EXPECT_EQ(CopilotView::sentimentChip(QString::fromLatin1(sentiment)).text, QString::fromLatin1(text)) << sentiment;
    EXPECT_EQ(CopilotView::sentimentChip(QStringLiteral("negative")).color, ui::Color::alert());

    CopilotSuggestion s;
    // Seven digits show that the texts shorten the extension to its last four: "1234567" reads
    // "4567". The suggestion itself keeps all seven, which the click on the transfer button relies
    // on.
    s.suggestedExtension = QStringLiteral("1234567");
    EXPECT_EQ(CopilotView::transferTitle(s), QStringLiteral("Transferir a Ext. 4567"));
    EXPECT_EQ(CopilotView::transferSubtitle(s), QStringLiteral("Sugerido por IA · Ext. 4567"));
    // Setting a null string is not the same as leaving the name unset. The title then uses the
    // name, empty as it is, and does not fall back to the extension.
    s.suggestedName = QString();
    EXPECT_EQ(CopilotView::transferTitle(s), QStringLiteral("Transferir a ")) << "an empty name is still a name";
    // An extension shorter than four digits is shown whole, without padding.
    s.suggestedExtension = QStringLiteral("42");
    EXPECT_EQ(CopilotView::transferSubtitle(s), QStringLiteral("Sugerido por IA · Ext. 42"));
    EXPECT_TRUE(CopilotView::isCaller(QStringLiteral("Cliente")));
    EXPECT_FALSE(CopilotView::isCaller(QStringLiteral("cliente")));
}

// Two kinds of time meet in this fixture. The fetch is real network traffic, so it is awaited on
// the event loop, while the transcript unrolls on m_clock and moves when a test advances it.
// Waiting for a reply therefore reveals no line.
class CopilotViewTest : public QueueViewsWire {
protected:
    std::unique_ptr<CopilotView> card(const QString &callId)
    {
        // The callback keeps a pointer to the fixture, so a card must not outlive it. The tests
        // hold their cards in locals, which are gone before the fixture is.
        auto view = std::make_unique<CopilotView>(callId, [this](const QString &ext) { m_transfers.append(ext); },
                                                  *m_service, m_clock);
        // The fixed width keeps line breaks, and so the height that settle() arrives at, from
        // depending on the window system.
        view->setFixedWidth(340);
        view->show();
        return view;
    }
    // Loading also ends when the fetch fails, so a true result does not mean that there is a
    // suggestion. Callers check suggestion() themselves.
    bool loaded(CopilotView &view) { return QTest::qWaitFor([&] { return !view.isLoading(); }, 5000); }
    // Lines and the summary appear over time and change the height the card needs. It is resized
    // and its pending events are run before a picture is taken or texts are looked up.
    void settle(CopilotView &view) { view.adjustSize(); QCoreApplication::processEvents(); }
    QStringList m_transfers;
};

TEST_F(CopilotViewTest, ShowsTheSuggestionAndUnrollsTheTranscript)
{
    // The sample is chosen for its edges: an extension longer than the four digits shown, a number
    // inside the reason, and a third speaker written "cliente" in lower case, which is not the
    // caller.
    sim().setReply(kCopilot, {200, reply(R"({"intent":"Baja del servicio","reason":"Quiere cancelar su contrato 0.85",)"
                                         R"("sentiment":"negative","summary":"Pide la baja por precio; ofrecer descuento.",)"
                                         R"("suggested_extension":"1234567",)"
                                         R"("transcript":[{"id":"1","speaker":"Cliente","text":"Quiero darme de baja."},)"
                                         R"({"id":"2","speaker":"Agente","text":"¿Puedo preguntarle el motivo?"},)"
                                         R"({"id":"3","speaker":"cliente","text":"El precio, sube cada año."}]})")});
    // The reply waits until the loading card is pictured.
    sim().holdReplies(kCopilot, 1);
    auto view = card(QStringLiteral("c-77"));
    EXPECT_TRUE(view->isLoading()) << "loading from the first frame";
    EXPECT_EQ(view->chipText(), QString());
    settle(*view);
    snapshot(*view, QStringLiteral("copilot-loading"));
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(pictures::showsText(*view, QStringLiteral("Copiloto IA")));
    EXPECT_TRUE(pictures::showsText(*view, QStringLiteral("Analizando la conversación…")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim().heldCount() == 1; }, 5000));
    sim().releaseHeld();

    ASSERT_TRUE(loaded(*view));
    ASSERT_TRUE(view->suggestion().has_value());
    // The number at the end belongs to the text and stays in the reason.
    EXPECT_EQ(view->suggestion()->reason, QStringLiteral("Quiere cancelar su contrato 0.85"));
    EXPECT_EQ(view->chipText(), QStringLiteral("Negativo"));
    // The suggestion is there at once but its lines are not: with the clock still at the start,
    // the card shows typing and keeps the summary back.
    EXPECT_TRUE(view->shownLines().isEmpty());
    EXPECT_TRUE(view->showsTyping());
    EXPECT_FALSE(view->showsSummary());
    ASSERT_NE(view->transferButton(), nullptr);
    view->transferButton()->click();
    EXPECT_EQ(m_transfers, QStringList{QStringLiteral("1234567")}) << "the whole extension, not the four shown";

    // One line is revealed per 700 ms. The steps of 699 and 1 pin the first reveal to exactly 700
    // ms; the second line then comes at 1400 and the third at 2100.
    m_clock.advance(std::chrono::milliseconds(699));
    EXPECT_EQ(view->revealed(), 0);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(view->shownLines(), QStringList{QStringLiteral("Quiero darme de baja.")});
    settle(*view);
    snapshot(*view, QStringLiteral("copilot-unrolling"));
    EXPECT_TRUE(pictures::showsText(*view, QStringLiteral("Intención: Baja del servicio")));
    EXPECT_TRUE(pictures::showsText(*view, QStringLiteral("Transferir a Ext. 4567")));
    EXPECT_TRUE(pictures::showsText(*view, QStringLiteral("Quiero darme de baja.")));
    EXPECT_TRUE(pictures::showsNoText(*view, QStringLiteral("¿Puedo preguntarle el motivo?"))) << "not yet revealed";
    EXPECT_EQ(pictures::textColour(*view, QStringLiteral("Negativo")), ui::Color::alert());
    m_clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(view->revealed(), 2);
    EXPECT_FALSE(view->showsSummary());
    m_clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(view->revealed(), 3);
    EXPECT_FALSE(view->showsTyping());
    EXPECT_TRUE(view->showsSummary()) << "the summary comes with the last line";
    settle(*view);
    snapshot(*view, QStringLiteral("copilot-full"));
    for (const char *line : {"Quiero darme de baja.", "¿Puedo preguntarle el motivo?", "El precio, sube cada año.",
                             "RESUMEN", "Pide la baja por precio; ofrecer descuento."})
        EXPECT_TRUE(pictures::showsText(*view, QString::fromUtf8(line)));
    // Each line starts with its speaker's emoji: only the exact "Cliente" is
    // the caller. (Colour glyphs have no outline for the recorder to measure,
    // so their being shown is the picture's to tell.)
    QStringList speakers;
    // The emojis are collected in drawing order, so the comparison checks which line each one
    // belongs to as well as how many there are.
    for (const pictures::DrawnText &t : pictures::drawnTexts(*view))
        if ((t.text == QStringLiteral("\U0001F464") || t.text == QStringLiteral("\U0001F3A7")))
            speakers << t.text;
    EXPECT_EQ(speakers, (QStringList{QStringLiteral("\U0001F464"), QStringLiteral("\U0001F3A7"),
                                     QStringLiteral("\U0001F3A7")}));
    // Unrolling works on the one reply already fetched and asks the backend for nothing more.
    EXPECT_EQ(sim().requestCount(kCopilot), 1);
}

TEST_F(CopilotViewTest, AFailedFetchLeavesOnlyTheHeaderAndAnEmptyTranscriptShowsTheSummaryAtOnce)
{
    // The forced 500 is meant for the first card; the two cards after it get the replies set
    // further down.
    sim().forceStatus(kCopilot, 500, R"({"success":false,"message":"caído"})", 1);
    auto failed = card(QStringLiteral("c-1"));
    ASSERT_TRUE(loaded(*failed));
    EXPECT_FALSE(failed->suggestion().has_value());
    EXPECT_EQ(failed->chipText(), QString());
    EXPECT_TRUE(m_notices.items().isEmpty()) << "a failure says nothing";
    settle(*failed);
    snapshot(*failed, QStringLiteral("copilot-header-only"));
    EXPECT_TRUE(pictures::showsText(*failed, QStringLiteral("Copiloto IA")));
    EXPECT_TRUE(pictures::showsNoText(*failed, QStringLiteral("Analizando la conversación…")));

    // A JSON number where an extension goes is no longer a failure; a bad line still is.
    sim().setReply(kCopilot, {200, reply(R"({"intent":"I","reason":"R","sentiment":"x","transcript":[{"id":"1","speaker":"A"}]})")});
    auto bad = card(QStringLiteral("c-2"));
    ASSERT_TRUE(loaded(*bad));
    EXPECT_FALSE(bad->suggestion().has_value());

    // With no lines to wait for, the summary shows without the clock being advanced. A null
    // extension means that no transfer button is made, so callers must expect a null pointer from
    // transferButton().
    sim().setReply(kCopilot, {200, reply(R"({"intent":"Consulta","reason":"R","sentiment":"positive","summary":"S",)"
                                         R"("suggested_extension":null,"transcript":[]})")});
    auto empty = card(QStringLiteral("c-3"));
    ASSERT_TRUE(loaded(*empty));
    EXPECT_TRUE(empty->showsSummary());
    EXPECT_FALSE(empty->showsTyping());
    EXPECT_EQ(empty->transferButton(), nullptr);
    EXPECT_EQ(empty->chipText(), QStringLiteral("Positivo"));
}

TEST_F(CopilotViewTest, ANewCallIsNeverOverwrittenByAnOlderFetch)
{
    // One reply is held, the one for c-300. The request for c-301 goes past it and is answered
    // first, which produces the wrong order on purpose.
    sim().holdReplies(kCopilot, 1);
    auto view = card(QStringLiteral("c-300"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim().heldCount() == 1; }, 5000));
    view->setCallId(QStringLiteral("c-301"));
    ASSERT_TRUE(loaded(*view));
    const QString newer = view->suggestion()->intent;
    // Reveals one line of the newer call before the old reply is let go, so that a restarted or
    // doubled unrolling would show in the count.
    m_clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(view->revealed(), 1);

    sim().releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->refreshesInFlight() == 0 && sim().heldCount() == 0; }, 5000));
    // One more request, answered after the released one, marks that it landed.
    auto marker = card(QStringLiteral("c-302"));
    // The clock has not moved since the first line was revealed, so the count has to be exactly 1
    // still, and the late reply must not put the card back into loading.
    ASSERT_TRUE(loaded(*marker));
    EXPECT_EQ(view->suggestion()->intent, newer);
    EXPECT_EQ(view->revealed(), 1) << "the old call's reveal steps change nothing";
    EXPECT_FALSE(view->isLoading());
}
