#include <MOTA/JParameterManager.h>

#include <fstream>
#include <iomanip>
#include <ostream>

mota::JParameterManager* gPARMS = nullptr;

namespace mota {

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The line up to a '#' that does not stand between double quotes.
std::string WithoutComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// A value is written between double quotes when it would not read back bare.
bool NeedsQuotes(const std::string& value) {
  return value.empty() || value.front() == ' ' || value.back() == ' ' || value.front() == '"' ||
         value.find_first_of("#\t") != std::string::npos;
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

void JParameterManager::ReadConfigFile(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw JException("Unable to open configuration file \"" + filename + "\"");
  std::string line;
  for (int line_number = 1; std::getline(in, line); ++line_number) {
    const std::string content = Trimmed(WithoutComment(line));
    if (content.empty()) continue;
    const auto blank = content.find_first_of(" \t");
    const std::string where = filename + ":" + std::to_string(line_number);
    if (blank == std::string::npos) {
      throw JException("Bad line in configuration file " + where + ": \"" + content +
                       "\" has a key but no value (write \"\" for an empty one)");
    }
    std::string value = Trimmed(content.substr(blank));
    if (value.front() == '"') {
      if (value.size() < 2 || value.back() != '"') {
        throw JException("Bad line in configuration file " + where + ": the value " + value +
                         " lacks its closing double quote");
      }
      value = value.substr(1, value.size() - 2);
    }
    SetUserParameter(content.substr(0, blank), value, where);
  }
  if (in.bad()) throw JException("Error reading configuration file \"" + filename + "\"");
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
  out << "# Configuration parameters: key value (a '#' starts a comment)\n";
  for (const JParameter& par : GetParameters()) {
    if (!par.description.empty()) out << "# " << par.description << '\n';
    out << par.key << ' ' << (NeedsQuotes(par.value) ? '"' + par.value + '"' : par.value) << '\n';
  }
  if (!out) throw JException("Error writing configuration file \"" + filename + "\"");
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
