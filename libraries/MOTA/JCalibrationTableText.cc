#include <MOTA/JCalibrationTableText.h>

#include <set>
#include <vector>

namespace mota {
namespace {

enum class TokenKind { kBare, kQuoted, kHeredoc };

struct Token {
  TokenKind kind;
  std::string text;  // the value; for a here-document first its closing word, then its body
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Splits a table file into lines, dropping the '\r' of CR-LF line ends.
class LineReader {
 public:
  explicit LineReader(const std::string& text) : text_(text) {}
  bool Next(std::string& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos_ = end + 1;
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

/// Reads the tokens of one table file, line by line, with its here-document bodies.
class TableTokenizer {
 public:
  TableTokenizer(const std::string& text, const std::string& filename)
      : lines_(text), filename_(filename) {}

  /// The tokens of the next line that holds any; false at the end of the file.
  bool NextLine(std::vector<Token>& tokens) {
    std::string line;
    while (lines_.Next(line)) {
      line_number_ = lines_.Number();
      tokens.clear();
      Split(line, tokens);
      ReadHeredocBodies(tokens);
      if (!tokens.empty()) return true;
    }
    line_number_ = lines_.Number();
    return false;
  }

  [[noreturn]] void Fail(const std::string& problem) const { Fail(line_number_, problem); }
  [[noreturn]] void Fail(int line, const std::string& problem) const {
    throw JCalibrationFormatError(filename_ + ", line " + std::to_string(line) + ": " + problem);
  }

 private:
  void Split(const std::string& line, std::vector<Token>& tokens) const {
    std::size_t i = 0;
    while (true) {
      while (i < line.size() && IsBlank(line[i]))
        ++i;
      if (i >= line.size() || line[i] == '#') return;
      if (line[i] == '"') {
        tokens.push_back({TokenKind::kQuoted, ReadQuoted(line, i)});
      } else if (line.compare(i, 2, "<<") == 0) {
        std::size_t start = i + 2;
        std::size_t end = start;
        while (end < line.size() && IsWordChar(line[end]))
          ++end;
        if (end == start) Fail("\"<<\" must be followed by a closing word of letters and digits");
        tokens.push_back({TokenKind::kHeredoc, line.substr(start, end - start)});
        i = end;
      } else {
        std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
          if (IsControl(static_cast<unsigned char>(line[i]))) {
            Fail("control character in a value; write it in a quoted value as \\xHH");
          }
          ++i;
        }
        tokens.push_back({TokenKind::kBare, line.substr(start, i - start)});
        continue;
      }
      if (i < line.size() && !IsBlank(line[i])) {
        Fail("a quoted value or \"<<WORD\" must be followed by a blank or the end of the line");
      }
    }
  }

  std::string ReadQuoted(const std::string& line, std::size_t& i) const {
    std::string value;
    ++i;
    while (true) {
      if (i >= line.size()) Fail("quoted value not closed on its line (use <<WORD for lines)");
      char c = line[i++];
      if (c == '"') return value;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (i >= line.size()) Fail("quoted value not closed on its line (use <<WORD for lines)");
      char e = line[i++];
      switch (e) {
        case '\\':
          value += '\\';
          break;
        case '"':
          value += '"';
          break;
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        case 'x': {
          int high = i < line.size() ? HexDigit(line[i]) : -1;
          int low = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
          if (high < 0 || low < 0) Fail("\\x must be followed by two hexadecimal digits");
          value += static_cast<char>(high * 16 + low);
          i += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + e + " in a quoted value");
      }
    }
  }

  void ReadHeredocBodies(std::vector<Token>& tokens) {
    for (auto& token : tokens) {
      if (token.kind != TokenKind::kHeredoc) continue;
      const std::string word = token.text;
      std::string body;
      std::string line;
      bool first = true;
      bool closed = false;
      while (lines_.Next(line)) {
        if (line == word) {
          closed = true;
          break;
        }
        if (!first) body += '\n';
        body += line;
        first = false;
      }
      if (!closed) Fail("value <<" + word + " is not closed by a line \"" + word + "\"");
      token.text = body;
    }
  }

  LineReader lines_;
  const std::string& filename_;
  int line_number_ = 0;
};

enum class Layout { kNone, kColumns, kKeyValue };

void AddColumnName(TableTokenizer& in, const Token& token, JCalibrationTable& table,
                   std::set<std::string>& names) {
  if (token.kind != TokenKind::kBare || token.text[0] == '%') {
    in.Fail("a column name must be a plain word that does not begin with %");
  }
  if (!names.insert(token.text).second) in.Fail("column \"" + token.text + "\" named twice");
  table.columns.push_back(token.text);
}

bool IsBareWritable(const std::string& value) {
  if (value.empty()) return false;
  if (value[0] == '"' || value[0] == '#' || value[0] == '%' || value.compare(0, 2, "<<") == 0) {
    return false;
  }
  for (unsigned char c : value) {
    if (c == ' ' || IsControl(c)) return false;
  }
  return true;
}

bool IsHeredocWritable(const std::string& value) {
  if (value.find('\n') == std::string::npos) return false;
  for (unsigned char c : value) {
    if (IsControl(c) && c != '\n' && c != '\t') return false;
  }
  return true;
}

std::string Quote(const std::string& value) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (IsControl(c)) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

/// A closing word that is not a line of `value`.
std::string HeredocWord(const std::string& value) {
  std::set<std::string> lines;
  std::size_t begin = 0;
  while (begin <= value.size()) {
    std::size_t end = value.find('\n', begin);
    if (end == std::string::npos) end = value.size();
    lines.insert(value.substr(begin, end - begin));
    begin = end + 1;
  }
  std::string word = "END";
  for (int n = 1; lines.count(word); ++n)
    word = "END_" + std::to_string(n);
  return word;
}

/// Writes one line of values, then the bodies of its here-documents.
std::string FormatLine(const std::vector<std::string>& values) {
  std::string line;
  std::string bodies;
  for (const auto& value : values) {
    if (!line.empty()) line += ' ';
    if (IsBareWritable(value)) {
      line += value;
    } else if (IsHeredocWritable(value)) {
      std::string word = HeredocWord(value);
      line += "<<" + word;
      bodies += value + "\n" + word + "\n";
    } else {
      line += Quote(value);
    }
  }
  return line + "\n" + bodies;
}

}  // namespace

JCalibrationTable ParseCalibrationTableText(const std::string& text, const std::string& filename) {
  if (text.size() > kMaxCalibrationFileBytes) {
    throw JCalibrationFormatError(filename + ": larger than " +
                                  std::to_string(kMaxCalibrationFileBytes) + " bytes");
  }
  TableTokenizer in(text, filename);
  JCalibrationTable table;
  Layout layout = Layout::kNone;
  std::set<std::string> names;
  std::vector<Token> tokens;
  while (in.NextLine(tokens)) {
    const Token& first = tokens[0];
    if (first.kind == TokenKind::kBare && first.text[0] == '%') {
      if (layout != Layout::kNone) {
        in.Fail("a second header line (a value that begins with % must be quoted)");
      }
      if (first.text == "%columns") {
        if (tokens.size() < 2) in.Fail("\"%columns\" must name at least one column");
        for (std::size_t i = 1; i < tokens.size(); ++i) {
          AddColumnName(in, tokens[i], table, names);
        }
        layout = Layout::kColumns;
      } else if (first.text == "%keyvalue") {
        if (tokens.size() != 1) in.Fail("\"%keyvalue\" takes nothing after it");
        layout = Layout::kKeyValue;
        table.rows.emplace_back();
      } else {
        in.Fail("unknown header \"" + first.text + "\" (expected %columns or %keyvalue)");
      }
      continue;
    }
    if (layout == Layout::kNone) {
      in.Fail("expected a header line \"%columns <names>\" or \"%keyvalue\" before the values");
    }
    if (layout == Layout::kColumns) {
      if (tokens.size() != table.columns.size()) {
        in.Fail("row has " + std::to_string(tokens.size()) + " values, the header names " +
                std::to_string(table.columns.size()) + " columns");
      }
      std::vector<std::string> row;
      row.reserve(tokens.size());
      for (auto& token : tokens)
        row.push_back(std::move(token.text));
      table.rows.push_back(std::move(row));
    } else {
      if (tokens.size() != 2) {
        in.Fail("a key/value line must hold a name and one value, it holds " +
                std::to_string(tokens.size()) + " values");
      }
      AddColumnName(in, tokens[0], table, names);
      table.rows[0].push_back(std::move(tokens[1].text));
    }
  }
  if (layout == Layout::kNone) {
    in.Fail("no header line \"%columns <names>\" or \"%keyvalue\"");
  }
  if (layout == Layout::kKeyValue && table.columns.empty()) {
    in.Fail("the key/value table holds no entry");
  }
  return table;
}

std::string FormatCalibrationTableText(const JCalibrationTable& table) {
  if (table.columns.empty()) throw std::invalid_argument("a calibration table needs a column");
  std::set<std::string> names;
  for (const auto& name : table.columns) {
    if (!IsBareWritable(name)) {
      throw std::invalid_argument("column name \"" + name + "\" is not a plain word");
    }
    if (!names.insert(name).second) {
      throw std::invalid_argument("column \"" + name + "\" named twice");
    }
  }
  for (const auto& row : table.rows) {
    if (row.size() != table.columns.size()) {
      throw std::invalid_argument("a row of " + std::to_string(row.size()) +
                                  " values in a table of " + std::to_string(table.columns.size()) +
                                  " columns");
    }
  }
  std::string text;
  if (table.rows.size() == 1) {
    text = "%keyvalue\n";
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      text += FormatLine({table.columns[c], table.rows[0][c]});
    }
  } else {
    text = "%columns";
    for (const auto& name : table.columns)
      text += " " + name;
    text += "\n";
    for (const auto& row : table.rows)
      text += FormatLine(row);
  }
  return text;
}

}  // namespace mota
