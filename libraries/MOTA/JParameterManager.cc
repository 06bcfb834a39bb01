#include <MOTA/JParameterManager.h>

#include <MOTA/JText.h>

#include <fstream>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

mota::JParameterManager* gPARMS = nullptr;

namespace mota {

namespace {

constexpr char kBlanks[] = " \t\r";

// One line of a configuration file, read: nothing (blank or comment), a
// setting, or an error. Grammar: key, blanks, value; a value is bare (up to a
// '#', outer blanks removed) or quoted ("...", with \" and \\ inside), and
// only blanks or a comment may follow a quoted value.
struct ConfigLine {
  enum Kind { kNothing, kSetting, kError } kind = kNothing;
  std::string key;
  std::string value;
  std::string error;
};

ConfigLine ParseConfigLine(const std::string& line) {
  ConfigLine parsed;
  size_t i = line.find_first_not_of(kBlanks);
  if (i == std::string::npos || line[i] == '#') return parsed;
  const size_t key_end = line.find_first_of(" \t\r#", i);
  parsed.key = line.substr(i, key_end - i);
  i = key_end == std::string::npos ? std::string::npos : line.find_first_not_of(kBlanks, key_end);
  parsed.kind = ConfigLine::kError;
  if (i == std::string::npos || line[i] == '#') {
    parsed.error = "\"" + parsed.key + "\" has a key but no value (write \"\" for an empty one)";
    return parsed;
  }
  if (line[i] != '"') {
    const std::string bare = line.substr(i, line.find('#', i) - i);
    parsed.value = bare.substr(0, bare.find_last_not_of(kBlanks) + 1);
    parsed.kind = ConfigLine::kSetting;
    return parsed;
  }
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    parsed.value.push_back(line[i]);
  }
  if (i >= line.size()) {
    parsed.error = "the value of \"" + parsed.key + "\" lacks its closing double quote";
    return parsed;
  }
  const size_t rest = line.find_first_not_of(kBlanks, i + 1);
  if (rest != std::string::npos && line[rest] != '#') {
    parsed.error = "text after the quoted value of \"" + parsed.key + "\"";
    return parsed;
  }
  parsed.kind = ConfigLine::kSetting;
  return parsed;
}

// The line that ParseConfigLine reads back as (key, value); empty when the key
// cannot stand in a configuration file.
std::string ConfigLineOf(const std::string& key, const std::string& value) {
  if (key.empty() || key.find_first_of(" \t\r\n#") != std::string::npos) return "";
  if (value.find('\n') != std::string::npos) return "";
  const bool bare = !value.empty() && value.find_first_of(" \t") != 0 &&
                    value.find_last_of(" \t") != value.size() - 1 && value.front() != '"' &&
                    value.find_first_of("#\r") == std::string::npos;
  if (bare) return key + ' ' + value;
  std::string quoted = key + " \"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + '"';
}

}  // namespace

JParameter* JParameterManager::FindOrCreate(const std::string& key) {
  auto& slot = parameters_[key];
  if (!slot) {
    slot = std::make_unique<JParameter>();
    slot->key = key;
  }
  return slot.get();
}

void JParameterManager::ThrowBadValue(const JParameter& par, const char* type_name) {
  throw JException("Bad value \"" + par.value + "\" for parameter \"" + par.key + "\" (given in " +
                   par.origin + "): not a " + type_name);
}

bool JParameterManager::Exists(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parameters_.count(key) != 0;
}

JParameter* JParameterManager::SetUserParameter(const std::string& key, const std::string& value,
                                                const std::string& origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  JParameter* par = FindOrCreate(key);
  par->value = value;
  par->origin = origin;
  return par;
}

std::vector<std::pair<JParameter, std::string>> JParameterManager::UnreadUserParameters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> read;
  for (const auto& [key, par] : parameters_) {
    if (par->read) read.push_back(key);
  }
  std::vector<std::pair<JParameter, std::string>> unread;
  for (const auto& [key, par] : parameters_) {
    if (par->read || par->origin.empty() || par->origin == "default" || par->origin == "program") {
      continue;
    }
    unread.emplace_back(*par, text::Nearest(key, read));
  }
  return unread;
}

void JParameterManager::ReadConfigFile(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw JException("Unable to open configuration file \"" + filename + "\"");
  ReadConfig(in, filename);
  if (in.bad()) throw JException("Error reading configuration file \"" + filename + "\"");
}

void JParameterManager::ReadConfig(std::istream& in, const std::string& name) {
  std::string line;
  for (int line_number = 1; std::getline(in, line); ++line_number) {
    const ConfigLine parsed = ParseConfigLine(line);
    const std::string where = name + ":" + std::to_string(line_number);
    if (parsed.kind == ConfigLine::kError) {
      throw JException("Bad line in configuration file " + where + ": " + parsed.error);
    }
    if (parsed.kind == ConfigLine::kSetting) SetUserParameter(parsed.key, parsed.value, where);
  }
}

std::vector<JParameter> JParameterManager::GetParameters(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<JParameter> copies;
  for (const auto& [key, par] : parameters_) {
    if (key.compare(0, prefix.size(), prefix) == 0) copies.push_back(*par);
  }
  return copies;
}

void JParameterManager::WriteConfigFile(const std::string& filename) const {
  std::ofstream out(filename);
  if (!out) throw JException("Unable to write configuration file \"" + filename + "\"");
  WriteConfig(out);
  if (!out) throw JException("Error writing configuration file \"" + filename + "\"");
}

void JParameterManager::WriteConfig(std::ostream& out) const {
  out << "# Configuration parameters: key value (a '#' starts a comment)\n";
  for (const JParameter& par : GetParameters()) {
    std::istringstream description(par.description);
    for (std::string line; std::getline(description, line);)
      out << "# " << line << '\n';
    const std::string setting = ConfigLineOf(par.key, par.value);
    if (setting.empty()) {
      out << "# (a parameter whose key or value no configuration line can hold is left out)\n";
    } else {
      out << setting << '\n';
    }
  }
}

void JParameterManager::PrintParameters(std::ostream& os) const {
  const std::vector<JParameter> all = GetParameters();
  size_t key_width = 3;
  size_t value_width = 5;
  for (const JParameter& par : all) {
    key_width = std::max(key_width, par.key.size());
    value_width = std::max(value_width, par.value.size());
  }
  os << std::left << std::setw(static_cast<int>(key_width)) << "key"
     << "  " << std::setw(static_cast<int>(value_width)) << "value"
     << "  default  description\n";
  for (const JParameter& par : all) {
    os << std::setw(static_cast<int>(key_width)) << par.key << "  "
       << std::setw(static_cast<int>(value_width)) << par.value << "  "
       << (par.has_default ? par.default_value : "-") << "  " << par.description << '\n';
  }
  os << std::right;
}

}  // namespace mota
