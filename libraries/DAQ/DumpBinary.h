#ifndef DAQ_DUMPBINARY_H
#define DAQ_DUMPBINARY_H

#include <cstdint>
#include <iosfwd>

/// Dumps raw words from `iptr` up to `iend` (null: no end) to `out`, at most
/// `MaxWords` of them (0: no limit, or one word when there is no end), eight
/// a row: each word in hexadecimal above its unsigned decimal value, the word
/// at `imark` (may be null) followed by "*".
void DumpBinary(const uint32_t* iptr, const uint32_t* iend, uint32_t MaxWords,
                const uint32_t* imark, std::ostream& out);
/// The same on standard output.
void DumpBinary(const uint32_t* iptr, const uint32_t* iend, uint32_t MaxWords = 0,
                const uint32_t* imark = nullptr);

#endif
