#ifndef DAQ_DEPICSVALUE_H
#define DAQ_DEPICSVALUE_H

#include <MOTA/JObject.h>

#include <cstdint>
#include <ctime>
#include <string>

/// One slow-controls value: the text "name=value" of a process variable, with
/// the time stamp of its slow-controls event (seconds since 1970). The text is
/// split at its first "="; the value is also read as a signed and an unsigned
/// decimal integer and as a floating-point number, each from the value's
/// beginning. A value that does not begin with a number of a field's kind
/// leaves that field 0; a text without "=" leaves `name`, `sval` and the numbers empty or 0.
class DEPICSvalue : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DEPICSvalue)

  DEPICSvalue(time_t timestamp, const std::string& nameval);

  /// Rows "timestamp", "name", "sval" (at most 255 characters), "ival", "fval"
  /// (single precision) and "t", the time stamp as local calendar text.
  void toStrings(Row& rows) const override;

  int64_t timestamp;
  std::string nameval;
  std::string name;
  std::string sval;
  int32_t ival = 0;
  uint32_t uval = 0;
  double fval = 0;
};

#endif
