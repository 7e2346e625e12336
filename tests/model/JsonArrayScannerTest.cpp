// Splitting a JSON array into its elements' texts: strings, escapes and
// nesting followed, bytes that are not UTF-8 carried through, and the same
// answer whatever pieces the text comes in.
#include "model/JsonArrayScanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// What one run leaves behind: the finished elements in order, the closing verdict, and the text of
// a last element that was whole when the input stopped.
struct Split {
    QList<QByteArray> elements;
    JsonArrayScanner::Shape shape = JsonArrayScanner::Shape::notArray;
    std::optional<QByteArray> tail;
};

// One scanner takes the pieces in turn and adds to the same list, so its state has to survive
// between calls. The piece size must be above zero, or the loop never moves on. An empty text
// means no feed at all, only finish.
Split split(const QByteArray &text, qsizetype piece)
{
    Split out;
    JsonArrayScanner scanner;
    // The last piece is cut to what is left, since sliced must stay inside the text: ten bytes in
    // threes go in as 3, 3, 3 and 1.
    for (qsizetype at = 0; at < text.size(); at += piece)
        scanner.feed(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)), out.elements);
    out.shape = scanner.finish(&out.tail);
    return out;
}

using Shape = JsonArrayScanner::Shape;

} // namespace

TEST(JsonArrayScanner, SplitsAtTheArraysOwnCommasInAnyPieces)
{
    struct Case {
        const char *name;
        QByteArray text;
        QList<QByteArray> elements;
        Shape shape;
        std::optional<QByteArray> tail;
    };
    // The tail separates two kinds of cut. When the text stops after a closed record, that record
    // comes back as the tail, though no comma or bracket followed it; a cut inside a string or a
    // record gives none.
    const Case cases[] = {
        {"empty list", " [ ]\n", {}, Shape::closed, {}},
        {"numbers, blanks trimmed", "[1, -2 ,\n\t3e2 ]", {"1", "-2", "3e2"}, Shape::closed, {}},
        {"records with nesting", R"([{"a":[1,2],"b":{"c":","}},{"d":[]}])",
         {R"({"a":[1,2],"b":{"c":","}})", R"({"d":[]})"}, Shape::closed, {}},
        {"brackets, commas and quotes inside text", R"(["a,]}[{", "say \"hi\", ok", "end\\"])",
         {R"("a,]}[{")", R"("say \"hi\", ok")", R"("end\\")"}, Shape::closed, {}},
        {"bytes that are not UTF-8 inside text", "[\"Mar\xed" "a\",\"\xff\xfe,]\",2]",
         {"\"Mar\xed" "a\"", "\"\xff\xfe,]\"", "2"}, Shape::closed, {}},
        {"empty slots", "[,1,,2,]", {"", "1", "", "2", ""}, Shape::closed, {}},
        {"a stray brace stays in its element", "[1,},2]", {"1", "}", "2"}, Shape::closed, {}},
        {"text after the list", "[1,2] ,3", {"1", "2"}, Shape::closedWithTrailing, {}},
        {"cut after a comma", "[1,2,", {"1", "2"}, Shape::cut, {}},
        {"cut after a whole element", "[1,{\"a\":2} ", {"1"}, Shape::cut, QByteArray("{\"a\":2}")},
        {"cut inside a string", "[1,\"ab,c", {"1"}, Shape::cut, {}},
        {"cut inside a record", "[1,{\"a\":[2,3", {"1"}, Shape::cut, {}},
        {"cut after an escape", "[\"a\\", {}, Shape::cut, {}},
        {"after a byte-order mark", "\xEF\xBB\xBF[1]", {"1"}, Shape::closed, {}},
        {"half a byte-order mark", "\xEF\xBB[1]", {}, Shape::notArray, {}},
        {"not a list", "{\"a\":[1]}", {}, Shape::notArray, {}},
        {"blank", " \n", {}, Shape::notArray, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Pieces of one byte part an escape from its backslash and split the byte-order mark,
        // while size plus one hands the whole text over in one call.
        for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), test.text.size() + 1}) {
            SCOPED_TRACE(piece);
            const Split got = split(test.text, piece);
            EXPECT_EQ(got.elements, test.elements);
            EXPECT_EQ(got.shape, test.shape);
            EXPECT_EQ(got.tail, test.tail);
        }
    }
}

// Each element alone reads as the parser reads it in the whole array; what
// is not exactly one value does not read.
TEST(JsonArrayScanner, EachElementParsesAloneAsInTheWholeArray)
{
    const QByteArray text = R"([{"id":-1,"name":"Ana \u00e1 \"x\""}, [1,[2]], "t", 4.5, true, null])";
    const QJsonArray whole = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(whole.size(), 6);
    QList<QByteArray> elements;
    JsonArrayScanner scanner;
    scanner.feed(text, elements);
    ASSERT_EQ(scanner.finish(), Shape::closed);
    ASSERT_EQ(elements.size(), whole.size());
    for (qsizetype i = 0; i < elements.size(); ++i)
        EXPECT_EQ(JsonArrayScanner::parseElement(elements.at(i)), whole.at(i)) << elements.at(i).toStdString();

    // The literal is broken after \xed because a hex escape would otherwise take the following a
    // as another digit. Such bytes are carried through by the splitting above, but do not parse
    // here.
    for (const QByteArray &bad : {QByteArray(), QByteArray("1 2"), QByteArray("{\"a\":\"Mar\xed" "a\"}"),
                                 QByteArray(R"({"a":"\uZZZZ"})"), QByteArray(R"({"a":"\u12"})"), QByteArray("}"),
                                 QByteArray("{\"a\":1]")}) {
        EXPECT_EQ(JsonArrayScanner::parseElement(bad), std::nullopt) << bad.toStdString();
    }
}
