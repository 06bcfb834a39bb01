#ifndef NERIS_XSTRING_H
#define NERIS_XSTRING_H

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace neris {

/// A text that converts freely between the program's UTF-8 strings and the parser's UTF-16
/// strings. `unicode_str()` gives the parser form, valid until the string is changed.
class XString : public std::string {
 public:
  XString() = default;
  XString(const char* text);         // NOLINT: converts implicitly, like std::string
  XString(const XMLCh* text);        // NOLINT
  XString(const std::string& text);  // NOLINT
  XString(const XString& other);
  XString& operator=(const XString& other);
  ~XString();

  const XMLCh* unicode_str() const;

 private:
  mutable XMLCh* fUnicode = nullptr;
  mutable std::string fUnicodeOf;  // the text that fUnicode was made from
};

}  // namespace neris

#endif  // NERIS_XSTRING_H
