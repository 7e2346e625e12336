#pragma once

#include <QDateTime>

// The time a decoding runs at, for the records whose missing dates read as
// "now" (a message without "created_at"). Whoever decodes replies names it
// from its clock for as long as the decoding lasts; decodings run on worker
// threads too, so each thread has its own. Nested scopes restore the outer
// one when they end.
class DecodingTime {
public:
    explicit DecodingTime(const QDateTime &now);
    ~DecodingTime();
    DecodingTime(const DecodingTime &) = delete;
    DecodingTime &operator=(const DecodingTime &) = delete;

    // The innermost scope's time on this thread; fails loudly outside any:
    // a decoder that needs the time was run by code that did not give it.
    static QDateTime now();

private:
    const DecodingTime *m_outer;
    QDateTime m_now;
};
