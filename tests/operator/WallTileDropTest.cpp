// Drops onto a wall tile against the backend stand-in: a call dragged from
// another extension is transferred blind to the tile's extension, a parked
// call is retrieved there, and a payload from elsewhere is refused.
#include "ConsoleFixture.h"

#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/wallboard/WallTileView.h"
#include "operator/views/wallboard/WallboardView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

class WallTileDropTest : public ConsoleFixture {
protected:
    WallTileView *tileFor(WallboardView &board, const QString &number)
    {
        for (WallTileView *t : board.tiles()) {
            if (t->inputs().ext.number == number)
                return t;
        }
        return nullptr;
    }
    // Enters, then drops, as a drag from this program would; returns whether the drop was taken.
    bool drop(WallTileView &tile, const QMimeData &data, bool *targeted = nullptr)
    {
        const QPoint at = tile.rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tile, &enter);
        if (targeted)
            *targeted = tile.targeted();
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tile, &dropped);
        EXPECT_FALSE(tile.targeted());
        return dropped.isAccepted();
    }
};

} // namespace

TEST_F(WallTileDropTest, ACallDroppedOnATileIsTransferredThere)
{
    ASSERT_TRUE(loadPanel());
    WallboardView board({m_service.get(), m_layouts.get(), m_console.get(), &m_clock},
                        WallboardView::Appearance::window);
    board.resize(1280, 800);
    board.setPanel(panel().sections, panel().departments);
    WallTileView *target = tileFor(board, QStringLiteral("203"));
    WallTileView *source = tileFor(board, QStringLiteral("100"));
    ASSERT_TRUE(target && source);

    // The payload the busy tile would drag.
    const std::optional<DraggableCall> payload = source->inputs().dragPayload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->callId, callOn("100").id);
    const std::unique_ptr<QMimeData> data(payload->toMimeData());
    bool targeted = false;
    EXPECT_TRUE(drop(*target, *data, &targeted));
    EXPECT_TRUE(targeted);
    ASSERT_TRUE(QTest::qWaitFor([this] { return requests(QStringLiteral("transfer")) == 1; }, 5000));
    const QJsonObject body = lastBody(QStringLiteral("transfer"));
    EXPECT_EQ(body[QStringLiteral("call_id")].toString(), payload->callId);
    EXPECT_EQ(body[QStringLiteral("to")].toString(), QStringLiteral("203"));
    EXPECT_EQ(body[QStringLiteral("type")].toString(), QStringLiteral("blind"));
    ASSERT_TRUE(actionsDone());

    // A parked call comes back on the tile's extension.
    ASSERT_FALSE(m_service->parked().isEmpty());
    const ParkedCall lot = m_service->parked().at(0);
    const std::unique_ptr<QMimeData> parked(DraggableParked{lot.id, lot.lot, QStringLiteral("Cliente")}.toMimeData());
    EXPECT_TRUE(drop(*target, *parked));
    ASSERT_TRUE(QTest::qWaitFor([this] { return requests(QStringLiteral("retrieve_park")) == 1; }, 5000));
    EXPECT_EQ(lastBody(QStringLiteral("retrieve_park"))[QStringLiteral("extension")].toString(), QStringLiteral("203"));
    ASSERT_TRUE(actionsDone());

    // Text from another program is not even taken on entry.
    QMimeData text;
    text.setText(QStringLiteral("100"));
    targeted = true;
    EXPECT_FALSE(drop(*target, text, &targeted));
    EXPECT_FALSE(targeted);
    EXPECT_EQ(requests(QStringLiteral("transfer")), 1);
}
