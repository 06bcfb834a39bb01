#include <MOTA/JGeometryQuery.h>

namespace mota {
namespace {

constexpr std::size_t kMaxQueryLength = 4096;

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

/// A cursor over the query text that stops at the first fault.
class QueryReader {
 public:
  explicit QueryReader(const std::string& text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Take(const char* token) {
    std::string t(token);
    if (text_.compare(pos_, t.size(), t) != 0) return false;
    pos_ += t.size();
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
      ++pos_;
  }
  bool Fail(const std::string& problem) {
    if (error_.empty()) {
      error_ = problem + " at position " + std::to_string(pos_ + 1) + " of \"" + text_ + "\"";
    }
    return false;
  }
  const std::string& Error() const { return error_; }

  bool Name(std::string& name) {
    if (AtEnd() || !IsNameStart(text_[pos_])) return Fail("name expected");
    std::size_t start = pos_;
    while (!AtEnd() && IsNameChar(text_[pos_]))
      ++pos_;
    name = text_.substr(start, pos_ - start);
    return true;
  }

  bool Quoted(std::string& value) {
    if (AtEnd() || (text_[pos_] != '\'' && text_[pos_] != '"')) {
      return Fail("quoted value expected");
    }
    char quote = text_[pos_++];
    std::size_t end = text_.find(quote, pos_);
    if (end == std::string::npos) return Fail("closing quote missing");
    value = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

  /// "[@a='v']", "[@a]", "[@a='v' and @b='w']".
  bool Predicates(std::vector<JGeometryQuery::Predicate>& predicates) {
    while (Take("[")) {
      do {
        SkipBlanks();
        JGeometryQuery::Predicate predicate;
        if (!Take("@")) return Fail("'@' expected in a predicate");
        if (!Name(predicate.attribute)) return false;
        SkipBlanks();
        if (Take("=")) {
          SkipBlanks();
          std::string value;
          if (!Quoted(value)) return false;
          predicate.value = value;
          SkipBlanks();
        }
        predicates.push_back(predicate);
      } while (Take("and ") || Take("and\t"));
      if (!Take("]")) return Fail("']' expected");
    }
    return true;
  }

  bool Step(bool descendant, std::vector<JGeometryQuery::Step>& steps) {
    JGeometryQuery::Step step;
    step.descendant = descendant;
    if (Take("*")) {
      step.name = "*";
    } else if (!Name(step.name)) {
      return false;
    }
    if (!Predicates(step.predicates)) return false;
    steps.push_back(step);
    return true;
  }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::optional<JGeometryQuery> JGeometryQuery::Parse(const std::string& text, std::string& error) {
  if (text.size() > kMaxQueryLength) {
    error = "query longer than 4096 characters";
    return std::nullopt;
  }
  JGeometryQuery query;
  QueryReader in(text);
  bool descendant = in.Take("//");
  if (!descendant) in.Take("/");
  std::vector<Step>* steps = &query.path;
  bool ok = in.Step(descendant, *steps);
  while (ok && !in.AtEnd()) {
    if (in.Take("//")) {
      ok = in.Step(true, *steps);
    } else if (in.Take("/")) {
      if (in.Take("@")) {
        if (!query.attribute.empty()) {
          ok = in.Fail("a second attribute");
        } else {
          ok = in.Name(query.attribute);
          steps = &query.condition;
          if (ok && !in.AtEnd() &&
              !(in.Take("//") ? in.Step(true, *steps) : in.Take("/") && in.Step(false, *steps))) {
            ok = in.Fail("'/' and a step expected after the attribute");
          }
        }
      } else {
        ok = in.Step(false, *steps);
      }
    } else {
      ok = in.Fail("'/' expected");
    }
  }
  if (!ok) {
    error = in.Error();
    return std::nullopt;
  }
  return query;
}

}  // namespace mota
