#include <DAQ/DDAQAddress.h>
#include <DAQ/DEPICSvalue.h>

#include <cerrno>
#include <cstdlib>

DEPICSvalue::DEPICSvalue(time_t timestamp, const std::string& nameval)
    : timestamp(timestamp), nameval(nameval) {
  const std::size_t equals = nameval.find('=');
  if (equals == std::string::npos) return;
  name = nameval.substr(0, equals);
  sval = nameval.substr(equals + 1);
  // Each reading starts afresh at the value's beginning and takes the longest numeric prefix.
  const char* text = sval.c_str();
  char* end = nullptr;
  const long long as_signed = std::strtoll(text, &end, 10);
  if (end != text) ival = static_cast<int32_t>(as_signed);
  const unsigned long long as_unsigned = std::strtoull(text, &end, 10);
  if (end != text) uval = static_cast<uint32_t>(as_unsigned);
  const double as_double = std::strtod(text, &end);
  if (end != text) fval = as_double;
}

void DEPICSvalue::toStrings(Row& rows) const {
  AddString(rows, "timestamp", "%d", LowWordAsSigned(static_cast<uint64_t>(timestamp)));
  AddString(rows, "name", "%s", name);
  AddString(rows, "sval", "%s", sval.substr(0, 255));
  AddString(rows, "ival", "%d", ival);
  AddString(rows, "fval", "%f", static_cast<float>(fval));
  // ctime's fixed form: 24 characters and a newline, which the row leaves out.
  char calendar[32] = "";
  const time_t when = static_cast<time_t>(timestamp);
  if (ctime_r(&when, calendar) == nullptr) calendar[0] = '\0';
  std::string t = calendar;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  AddString(rows, "t", "%s", t);
}
