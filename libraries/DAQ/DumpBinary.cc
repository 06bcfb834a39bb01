#include <DAQ/DumpBinary.h>

#include <iomanip>
#include <iostream>
#include <sstream>

void DumpBinary(const uint32_t* iptr, const uint32_t* iend, uint32_t MaxWords,
                const uint32_t* imark, std::ostream& out) {
  constexpr uint32_t kWordsPerRow = 8;
  out << "Dumping binary: istart=" << std::hex << static_cast<const void*>(iptr)
      << " iend=" << static_cast<const void*>(iend) << std::dec << " MaxWords=" << MaxWords
      << std::endl;
  if (MaxWords == 0) MaxWords = iend ? 0xFFFFFFFFu : 1;
  if (iptr == iend) return;

  uint32_t Nwords = 0;
  while (Nwords < MaxWords && iptr != iend) {
    std::ostringstream line1;
    std::ostringstream line2;
    line1 << std::setw(5) << Nwords;
    line2 << "     ";
    for (uint32_t Ncols = 0; Ncols < kWordsPerRow && Nwords < MaxWords && iptr != iend;
         ++Ncols, ++Nwords, ++iptr) {
      std::ostringstream hex;
      hex << "0x" << std::hex << *iptr;
      const char mark = iptr == imark ? '*' : ' ';
      line1 << std::setw(12) << hex.str() << mark;
      line2 << std::setw(12) << *iptr << mark;
    }
    out << line1.str() << std::endl << line2.str() << std::endl << std::endl;
  }
}

void DumpBinary(const uint32_t* iptr, const uint32_t* iend, uint32_t MaxWords,
                const uint32_t* imark) {
  DumpBinary(iptr, iend, MaxWords, imark, std::cout);
}
