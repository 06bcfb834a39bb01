#include "QuorlUserOptions.hh"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

#include <MOTA/JException.h>
#include <MOTA/JText.h>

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

namespace {

/// Highest gun momentum, GeV/c: a thousand times the electron beam's energy (12 GeV). No
/// particle of the experiment comes near it, and far beyond it the transport's steps stall.
constexpr double kMostGunMomentum = 1.2e4;

/// The first word of a card's arguments is a whole integer that fits a run number.
bool IsWholeRun(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word)) return false;
  errno = 0;
  char* end = nullptr;
  const long run = std::strtol(word.c_str(), &end, 0);
  return end != word.c_str() && *end == 0 && errno == 0 && run >= 0 && run <= INT_MAX;
}

using Values = std::map<int, double>;

struct CardRule {
  const char* key;
  /// The fault of the card's numbers, or the empty text; null for a card of text.
  std::string (*fault)(const Values& values);
};

std::string NonFinite(const Values& values) {
  for (const auto& [index, value] : values) {
    if (!std::isfinite(value)) return "value " + std::to_string(index) + " is not a finite number";
  }
  return "";
}

std::string NegativeAt(const Values& values, std::initializer_list<int> indexes, const char* what) {
  for (int index : indexes) {
    const auto found = values.find(index);
    if (found != values.end() && found->second < 0) {
      return std::string(what) + " (value " + std::to_string(index) + ") must not be negative";
    }
  }
  return "";
}

std::string KineFault(const Values& values) {
  std::string fault = NonFinite(values);
  if (fault.empty()) fault = NegativeAt(values, {2}, "the momentum");
  if (fault.empty()) fault = NegativeAt(values, {5, 6, 7}, "a spread");
  const auto momentum = values.find(2);
  if (fault.empty() && momentum != values.end() && momentum->second > kMostGunMomentum) {
    std::ostringstream text;
    text << "the momentum " << momentum->second << " GeV/c is beyond " << kMostGunMomentum
         << " GeV/c";
    fault = text.str();
  }
  return fault;
}

std::string WidthFault(const Values& values) {
  std::string fault = NonFinite(values);
  return fault.empty() ? NegativeAt(values, {1, 2}, "a width") : fault;
}

std::string SpreadFault(const Values& values) {
  std::string fault = NonFinite(values);
  return fault.empty() ? NegativeAt(values, {1}, "the spread") : fault;
}

std::string RateFault(const Values& values) {
  std::string fault = NonFinite(values);
  return fault.empty() ? NegativeAt(values, {1}, "the rate") : fault;
}

/// Every card a reader of the simulation asks for (docs/cards.md), with its check.
const CardRule kCards[] = {
    {"RUNNO", nullptr},     {"RUNG", nullptr},          {"INFILE", nullptr},
    {"INFI", nullptr},      {"TREFSIGMA", SpreadFault}, {"BEAM", NonFinite},
    {"BGRATE", RateFault},  {"BGGATE", NonFinite},      {"KINE", KineFault},
    {"SCAP", NonFinite},    {"TGTWIDTH", WidthFault},   {"BFIELDTYPE", nullptr},
    {"BFIELDMAP", nullptr}, {"PSBFIELDTYPE", nullptr},  {"PSBFIELDMAP", nullptr},
};

}  // namespace

void QuorlUserOptions::CheckCards(const char* filename) const {
  std::vector<std::string> known;
  for (const CardRule& rule : kCards)
    known.emplace_back(rule.key);
  for (const auto& [key, text] : fKeyValue) {
    const CardRule* rule = nullptr;
    for (const CardRule& candidate : kCards) {
      if (key == candidate.key) rule = &candidate;
    }
    if (rule == nullptr) {
      const std::string nearest = mota::text::Nearest(key, known);
      G4cerr << "Warning - card " << key << " in " << filename
             << " is read by nothing and changes nothing"
             << (nearest.empty() ? std::string() : "; did you mean " + nearest + "?") << G4endl;
      continue;
    }
    std::string fault;
    if (key == "RUNNO" || key == "RUNG") {
      if (!IsWholeRun(text)) fault = "the run must be a whole number from 0 to 2147483647";
    } else if (rule->fault != nullptr) {
      Values values;
      Find(key.c_str(), values);
      fault = rule->fault(values);
    }
    if (!fault.empty()) {
      throw mota::JException(std::string(filename) + ": card " + key + " " + text + ": " + fault);
    }
  }
}
