// Hostile card files: any bytes as the simulation's card file are read into the table, and every
// card's arguments parse in the string, double and int forms and the cards are checked, without a
// crash, a hang or an allocation that the text does not justify.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include <MOTA/JException.h>

#include "QuorlUserOptions.hh"

namespace {

/// The table, with its keys in view.
class Cards : public QuorlUserOptions {
 public:
  void FindEveryCard() const {
    for (const auto& card : fKeyValue) {
      std::map<int, std::string> words;
      std::map<int, double> reals;
      std::map<int, int> integers;
      Find(card.first.c_str(), words);
      Find(card.first.c_str(), reals);
      Find(card.first.c_str(), integers);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/cards-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    return std::string(pattern);
  }();
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  std::cerr.setstate(std::ios::badbit);  // the warnings of unknown cards; libFuzzer's go on
  Cards cards;
  cards.ReadControl_in(path.c_str());
  cards.FindEveryCard();
  try {
    cards.CheckCards(path.c_str());
  } catch (const mota::JException&) {
  }
  return 0;
}
