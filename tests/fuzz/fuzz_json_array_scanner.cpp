// The splitter of the history's files: pieces of any size split as one piece
// does, an element split again is itself, and every array the parser reads
// splits into elements that each read alone as they do in the whole.
#include "FuzzInput.h"

#include "model/JsonArrayScanner.h"

#include <algorithm>

namespace {

struct Split {
    QList<QByteArray> elements;
    JsonArrayScanner::Shape shape;
    std::optional<QByteArray> tail;
};

Split split(QByteArrayView bytes, qsizetype piece)
{
    Split out;
    JsonArrayScanner scanner;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        scanner.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)), out.elements);
    out.shape = scanner.finish(&out.tail);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Split whole = split(bytes, std::max<qsizetype>(bytes.size(), 1));
    const Split pieces = split(bytes, size > 0 ? 1 + data[size - 1] % 13 : 1);
    FUZZ_CHECK(pieces.elements == whole.elements && pieces.shape == whole.shape && pieces.tail == whole.tail);

    for (const QByteArray &element : whole.elements) {
        if (element.isEmpty())
            continue;
        const Split again = split('[' + element + ']', element.size() + 2);
        FUZZ_CHECK(again.shape == JsonArrayScanner::Shape::closed && again.elements == QList<QByteArray>{element});
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) {
        const QJsonArray array = doc.array();
        FUZZ_CHECK(whole.shape == JsonArrayScanner::Shape::closed);
        FUZZ_CHECK(whole.elements.size() == array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            FUZZ_CHECK(JsonArrayScanner::parseElement(whole.elements.at(i)) == array.at(i));
    }
    return 0;
}
