#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringView>

#include <bitset>
#include <cstddef>
#include <cstring>

// Writes compact JSON text straight onto the end of a byte array, reusing
// the memory it already has. The cache file holds tens of thousands of
// records; building a QJsonObject for each one costs several times the whole
// write's budget.
class CacheJsonWriter final {
public:
    // Deep enough for any record of the cache; deeper nesting is a bug.
    static constexpr int maxDepth = 32;

    // Appends to `target`, which must outlive the writer.
    explicit CacheJsonWriter(QByteArray &target);
    // Leaves `target` holding exactly what was written.
    ~CacheJsonWriter();
    CacheJsonWriter(const CacheJsonWriter &) = delete;
    CacheJsonWriter &operator=(const CacheJsonWriter &) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // A member name; the value written next belongs to it. Names given as
    // Latin-1 are plain ASCII words of the code, copied as they are.
    void key(QLatin1StringView name)
    {
        Q_ASSERT(!m_afterKey);
        beforeValue();
        char *out = reserve(name.size() + 3);
        *out++ = '"';
        std::memcpy(out, name.data(), size_t(name.size()));
        out += name.size();
        *out++ = '"';
        *out++ = ':';
        commit(out);
        m_afterKey = true;
    }
    void key(QStringView name);

    // Texts as UTF-8; a lone surrogate is kept as its \u escape, so that
    // every QString reads back exactly.
    void string(QStringView text);
    void string(QLatin1StringView text);
    void integer(qint64 value);
    // Milliseconds written as seconds with up to three decimals.
    void milliseconds(qint64 value);
    void boolean(bool value);
    void null();

    // Cuts `target` to what was written; writing may go on afterwards.
    void finish();

private:
    char *reserve(qsizetype bytes)
    {
        if (m_out.size() - m_size < bytes) [[unlikely]]
            grow(bytes);
        return m_out.data() + m_size;
    }
    void grow(qsizetype bytes);
    void commit(char *end) { m_size = end - m_out.data(); }
    void beforeValue()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_hasItem[m_depth]) {
            char *out = reserve(1);
            *out++ = ',';
            commit(out);
        }
        m_hasItem[m_depth] = true;
    }
    void open(char bracket);
    void close(char bracket);
    void escapedUtf8(QStringView text);
    void latin1Text(QLatin1StringView text);

    QByteArray &m_out;
    // What is written; m_out may be longer, its tail not yet used.
    qsizetype m_size = 0;
    int m_depth = 0;
    // Per level: a member or element was written, the next needs a comma.
    std::bitset<maxDepth + 1> m_hasItem;
    bool m_afterKey = false;
};
