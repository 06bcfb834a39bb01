#ifndef MOTA_JPARAMETERMANAGER_H
#define MOTA_JPARAMETERMANAGER_H

#include <MOTA/JException.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace mota {

/// One configuration parameter. Its value is kept as text; `origin` says where
/// the value came from ("default", "-P command line", or "<file>:<line>"), so
/// that a value that cannot be converted can be traced to where it was given.
struct JParameter {
  std::string key;
  std::string value;
  std::string default_value;
  std::string description;
  std::string origin;
  bool has_default = false;
  bool read = false;  ///< a component has registered or read it

  bool IsDefault() const { return has_default && value == default_value; }
};

/// Conversion of parameter texts, by stream extraction, to the caller's type.
/// The whole text must be read: "12abc" is no int. bool reads 0/1/true/false;
/// an unsigned type rejects a minus sign (extraction would wrap it); text
/// values are taken whole, blanks included.
namespace parameter_text {

template <class V>
bool Parse(const std::string& text, V& out) {
  if constexpr (std::is_same_v<V, std::string>) {
    out = text;
    return true;
  } else if constexpr (std::is_same_v<V, bool>) {
    std::string lower;
    for (char c : text)
      lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "1" || lower == "true") {
      out = true;
    } else if (lower == "0" || lower == "false") {
      out = false;
    } else {
      return false;
    }
    return true;
  } else {
    if constexpr (std::is_unsigned_v<V>) {
      if (text.find('-') != std::string::npos) return false;
    }
    std::istringstream in(text);
    V value{};
    in >> value;
    if (in.fail()) return false;
    in >> std::ws;
    if (!in.eof()) return false;
    out = value;
    return true;
  }
}

/// Text of a value; floating-point values in their shortest exact form.
template <class V>
std::string Format(const V& value) {
  if constexpr (std::is_same_v<V, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<V, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::is_floating_point_v<V>) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

inline std::string Format(const char* value) {
  return value ? value : "";
}

}  // namespace parameter_text

/// The process-wide registry of configuration parameters (`gPARMS`). Keys are a
/// prefix, a colon and a name ("BCAL:USE_TDC") or a bare name ("NTHREADS").
///
/// A value given by the user (`-Pkey=value`, a configuration file) wins over a
/// component's default; `SetDefaultParameter` then writes it into the caller's
/// variable. One key holds one value for the whole process. Every operation
/// takes the registry's own lock, so any thread may call any of them. A value
/// that cannot be converted to the caller's type throws a JException naming the
/// key, the value and where it was given.
class JParameterManager {
 public:
  JParameterManager() = default;
  JParameterManager(const JParameterManager&) = delete;
  JParameterManager& operator=(const JParameterManager&) = delete;

  /// Registers `key` with `value`'s current text as its default (unless it has
  /// one), then writes the value in force into `value`. Returns the parameter.
  template <class K, class V>
  JParameter* SetDefaultParameter(K key, V& value, std::string description = "");

  /// Sets the value of `key` (creating it), as a program would: origin "program".
  template <class K, class V>
  JParameter* SetParameter(K key, V value);

  /// Converts the value of `key` into `value`. Throws when the key is unknown.
  template <class K, class V>
  JParameter* GetParameter(K key, V& value);

  /// Whether the key is known (given by the user or registered by a component).
  bool Exists(const std::string& key) const;

  /// Sets a value given by the user; `origin` says where ("-P command line",
  /// "<file>:<line>"). A value given earlier is replaced.
  JParameter* SetUserParameter(const std::string& key, const std::string& value,
                               const std::string& origin);

  /// Reads a configuration file: one "key value" a line; the value is the rest
  /// of the line up to a '#' with outer blanks removed, or the text between
  /// double quotes, in which \" and \\ stand for " and \ ("" is an empty
  /// value); '#' starts a comment; blank lines are skipped. Throws a JException naming the file and
  /// line of a bad line, or the file when it cannot be read.
  void ReadConfigFile(const std::string& filename);
  /// As ReadConfigFile, from a stream; `name` stands for the file in messages.
  void ReadConfig(std::istream& in, const std::string& name);

  /// Writes every parameter as a configuration file that ReadConfigFile reads back.
  void WriteConfigFile(const std::string& filename) const;
  void WriteConfig(std::ostream& out) const;

  /// Prints every parameter (key, value, default, description) in key order.
  void PrintParameters(std::ostream& os) const;

  /// The parameters that the user gave (on the command line or in a file) and no component has
  /// read, in key order, each with the nearest key that a component did read (empty when none
  /// is near): a mistyped name.
  std::vector<std::pair<JParameter, std::string>> UnreadUserParameters() const;

  /// Copies of every parameter in key order, optionally only keys beginning with `prefix`.
  std::vector<JParameter> GetParameters(const std::string& prefix = "") const;

 private:
  JParameter* FindOrCreate(const std::string& key);
  [[noreturn]] static void ThrowBadValue(const JParameter& par, const char* type_name);

  template <class V>
  static const char* TypeName();

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<JParameter>> parameters_;
};

template <class V>
const char* JParameterManager::TypeName() {
  if constexpr (std::is_same_v<V, bool>)
    return "bool";
  else if constexpr (std::is_same_v<V, std::string>)
    return "text";
  else if constexpr (std::is_floating_point_v<V>)
    return "floating-point number";
  else if constexpr (std::is_unsigned_v<V>)
    return "unsigned integer";
  else if constexpr (std::is_integral_v<V>)
    return "integer";
  else
    return "value";
}

template <class K, class V>
JParameter* JParameterManager::SetDefaultParameter(K key, V& value, std::string description) {
  std::lock_guard<std::mutex> lock(mutex_);
  JParameter* par = FindOrCreate(std::string(key));
  if (!par->has_default) {
    par->default_value = parameter_text::Format(value);
    par->description = std::move(description);
    par->has_default = true;
    par->read = true;
    if (par->origin.empty()) {
      par->value = par->default_value;
      par->origin = "default";
    }
  }
  if (!parameter_text::Parse(par->value, value)) ThrowBadValue(*par, TypeName<V>());
  return par;
}

template <class K, class V>
JParameter* JParameterManager::SetParameter(K key, V value) {
  std::lock_guard<std::mutex> lock(mutex_);
  JParameter* par = FindOrCreate(std::string(key));
  par->value = parameter_text::Format(value);
  par->origin = "program";
  return par;
}

template <class K, class V>
JParameter* JParameterManager::GetParameter(K key, V& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = parameters_.find(std::string(key));
  if (found == parameters_.end()) {
    throw JException("Parameter \"" + std::string(key) + "\" does not exist");
  }
  JParameter* par = found->second.get();
  par->read = true;
  if (!parameter_text::Parse(par->value, value)) ThrowBadValue(*par, TypeName<V>());
  return par;
}

}  // namespace mota

/// The process-wide parameter registry; null until an application exists.
extern mota::JParameterManager* gPARMS;

#endif
