#include "QuorlUserOptions.hh"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <type_traits>

#include "G4AutoLock.hh"
#include "G4ios.hh"

G4Mutex QuorlUserOptions::fMutex;
std::list<QuorlUserOptions*> QuorlUserOptions::fInstance;

namespace {

/// The argument text of a bare key, a card that only switches something on.
const char* const kBareCard = ".TRUE.";

/// A blank of the card format is the space character alone.
bool IsBlank(char c) {
  return c == ' ';
}

std::size_t SkipBlanks(const std::string& text, std::size_t pos) {
  while (pos < text.size() && IsBlank(text[pos]))
    ++pos;
  return pos;
}

std::size_t NextBlank(const std::string& text, std::size_t pos) {
  while (pos < text.size() && !IsBlank(text[pos]))
    ++pos;
  return pos;
}

/// A run of decimal digits at pos directly followed by `mark`: its value, and pos moved past
/// the mark. Otherwise false and pos unchanged.
bool DigitsBefore(const std::string& text, std::size_t& pos, char mark, long& value) {
  std::size_t end = pos;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
    ++end;
  if (end == pos || end >= text.size() || text[end] != mark) return false;
  value = std::strtol(text.substr(pos, end - pos).c_str(), nullptr, 10);
  pos = end + 1;
  return true;
}

/// One value of the string form at pos; pos moves past it. Returns false when the value ends
/// the text (parsing stops after storing it).
bool ReadString(const std::string& text, std::size_t& pos, std::string& value) {
  if (text[pos] == '\'') {
    const std::size_t close = text.find('\'', pos + 1);
    if (close == std::string::npos) {
      value = text.substr(pos + 1);
      pos = text.size();
      return false;
    }
    value = text.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    return true;
  }
  const std::size_t end = NextBlank(text, pos);
  value = text.substr(pos, end - pos);
  if (end >= text.size()) {
    pos = text.size();
    return false;
  }
  pos = end + 1;
  return true;
}

/// One value of a numeric form through strtod or strtol (base 0); false when nothing was
/// consumed, with pos moved to the next blank.
template <typename T>
bool ReadNumber(const std::string& text, std::size_t& pos, T& value);

template <>
bool ReadNumber<double>(const std::string& text, std::size_t& pos, double& value) {
  const char* start = text.c_str() + pos;
  char* end = nullptr;
  value = std::strtod(start, &end);
  if (end == start) {
    pos = NextBlank(text, pos);
    return false;
  }
  pos += std::size_t(end - start);
  return true;
}

template <>
bool ReadNumber<int>(const std::string& text, std::size_t& pos, int& value) {
  const char* start = text.c_str() + pos;
  char* end = nullptr;
  value = static_cast<int>(std::strtol(start, &end, 0));
  if (end == start) {
    pos = NextBlank(text, pos);
    return false;
  }
  pos += std::size_t(end - start);
  return true;
}

/// Most values one card gives, repeats included: far more than any card is asked for, few
/// enough that a mistyped repeat count cannot exhaust the memory.
constexpr long kMostValues = 100000;

/// Ends the parsing of a card whose index or repeat count it cannot hold.
void RefuseCount(const std::string& key, const char* what, long count) {
  G4cerr << "Error in QuorlUserOptions::Find: card " << key << ": " << what << " " << count
         << " is too large; the card's later values are ignored" << G4endl;
}

/// The argument grammar: [index=][count*]value, separated by blanks. Indexes run up to the
/// largest int; an index beyond it, or more than kMostValues values, ends the parsing.
template <typename T>
void ParseArguments(const std::string& key, const std::string& text, std::map<int, T>& values) {
  std::size_t pos = 0;
  long next = 1;
  long written = 0;
  for (;;) {
    pos = SkipBlanks(text, pos);
    if (pos >= text.size()) return;
    long number = 0;
    if (DigitsBefore(text, pos, '=', number)) {
      if (number > std::numeric_limits<int>::max()) return RefuseCount(key, "index", number);
      next = number;
    }
    long repeat = 1;
    if (DigitsBefore(text, pos, '*', number)) repeat = number;
    if (pos >= text.size()) return;
    T value{};
    bool more = true;
    if constexpr (std::is_same_v<T, std::string>) {
      more = ReadString(text, pos, value);
    } else if (!ReadNumber<T>(text, pos, value)) {
      continue;
    }
    if (repeat > kMostValues - written) return RefuseCount(key, "repeat count", repeat);
    written += repeat;
    for (long r = 0; r < repeat; ++r) {
      if (next > std::numeric_limits<int>::max()) return RefuseCount(key, "index", next);
      values[int(next++)] = value;
    }
    if (!more) return;
  }
}

}  // namespace

QuorlUserOptions::QuorlUserOptions() {
  G4AutoLock lock(fMutex);
  fInstance.push_back(this);
}

QuorlUserOptions::QuorlUserOptions(const QuorlUserOptions& src) {
  G4AutoLock lock(fMutex);
  fKeyValue = src.fKeyValue;
  fInstance.push_back(this);
}

QuorlUserOptions& QuorlUserOptions::operator=(const QuorlUserOptions& src) {
  G4AutoLock lock(fMutex);
  if (this != &src) fKeyValue = src.fKeyValue;
  return *this;
}

QuorlUserOptions::~QuorlUserOptions() {
  G4AutoLock lock(fMutex);
  fInstance.remove(this);
}

QuorlUserOptions* QuorlUserOptions::GetInstance() {
  return fInstance.empty() ? nullptr : fInstance.front();
}

std::string QuorlUserOptions::askey(std::string name) const {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return name;
}

int QuorlUserOptions::ReadControl_in(const char* filename) {
  std::ifstream input(filename);
  if (!input.is_open()) {
    G4cerr << "Error in QuorlUserOptions::ReadControl_in: "
           << "unable to open file " << filename << G4endl;
    return 0;
  }
  G4AutoLock lock(fMutex);
  int counted = 0;
  // Lines of any length are read, the last one also without a closing newline.
  std::string line;
  while (std::getline(input, line)) {
    const std::size_t start = SkipBlanks(line, 0);
    if (start >= line.size()) continue;
    if (line[start] == 'c' || line[start] == 'C') continue;
    const std::size_t keyEnd = NextBlank(line, start);
    const std::string key = askey(line.substr(start, keyEnd - start));
    if (keyEnd >= line.size()) {
      fKeyValue[key] = kBareCard;
      continue;
    }
    const std::size_t argStart = SkipBlanks(line, keyEnd);
    fKeyValue[key] = argStart < line.size() ? line.substr(argStart) : std::string(kBareCard);
    ++counted;
  }
  return counted;
}

namespace {
template <typename T>
int FindCard(const std::map<std::string, std::string>& table, const std::string& key,
             std::map<int, T>& value) {
  const auto card = table.find(key);
  if (card == table.end()) return 0;
  value.clear();
  ParseArguments(key, card->second, value);
  return 1;
}
}  // namespace

int QuorlUserOptions::Find(const char* name, std::map<int, std::string>& value) const {
  return FindCard(fKeyValue, askey(name), value);
}

int QuorlUserOptions::Find(const char* name, std::map<int, double>& value) const {
  return FindCard(fKeyValue, askey(name), value);
}

int QuorlUserOptions::Find(const char* name, std::map<int, int>& value) const {
  return FindCard(fKeyValue, askey(name), value);
}
