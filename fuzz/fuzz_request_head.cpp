// The request head as the service's listening socket reads it before the HTTP layer does: where the
// head ends, whether the connection closes after the answer, the body length announced. Whatever
// the bytes, the end is found the same way whole or piece by piece, and a length is never negative.
// Input: the bytes of a connection as a client sends them; the first byte sets the piece size.

#include "FuzzSupport.h"

#include "RequestHead.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    marovane::fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marovane;
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype end = RequestHead::endOf(bytes);
    MAROVANE_FUZZ_CHECK(end == -1 || (end >= 2 && end <= bytes.size()), bytes);
    // As the listening socket searches: each new piece from where the last search left off.
    qsizetype found = -1;
    for (qsizetype seen = 0; seen < bytes.size() && found < 0;) {
        const qsizetype searched = seen;
        seen = qMin(bytes.size(), seen + piece);
        found = RequestHead::endOf(bytes.left(seen), qMax<qsizetype>(0, searched - 2));
    }
    MAROVANE_FUZZ_CHECK(found == end, bytes);
    const RequestHead head = RequestHead::read(end < 0 ? bytes : bytes.left(end));
    MAROVANE_FUZZ_CHECK(!head.contentLength || *head.contentLength >= 0, bytes);
    return 0;
}
