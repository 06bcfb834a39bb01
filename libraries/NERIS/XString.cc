#include <NERIS/XString.h>

#include <algorithm>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

namespace neris {

using xercesc::TranscodeFromStr;
using xercesc::TranscodeToStr;
using xercesc::XMLPlatformUtils;
using xercesc::XMLString;

XString::XString(const char* text) : std::string(text ? text : "") {}

XString::XString(const XMLCh* text) {
  if (text == nullptr || *text == 0) return;
  // Descriptions are plain ASCII almost always: copy it without a transcoder.
  const XMLCh* end = text;
  while (*end != 0 && *end < 0x80)
    ++end;
  if (*end == 0) {
    assign(text, end);
    return;
  }
  TranscodeToStr utf8(text, "UTF-8");
  assign(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

XString::XString(const std::string& text) : std::string(text) {}

XString::XString(const XString& other) : std::string(other) {}

XString& XString::operator=(const XString& other) {
  std::string::operator=(other);
  return *this;
}

XString::~XString() {
  if (fUnicode) XMLString::release(&fUnicode);
}

const XMLCh* XString::unicode_str() const {
  if (fUnicode && fUnicodeOf == *this) return fUnicode;
  if (fUnicode) XMLString::release(&fUnicode);
  fUnicodeOf = *this;
  if (std::all_of(begin(), end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    fUnicode = static_cast<XMLCh*>(
        XMLPlatformUtils::fgMemoryManager->allocate((size() + 1) * sizeof(XMLCh)));
    std::copy(begin(), end(), fUnicode);
    fUnicode[size()] = 0;
    return fUnicode;
  }
  TranscodeFromStr utf16(reinterpret_cast<const XMLByte*>(data()), size(), "UTF-8");
  fUnicode = utf16.adopt();
  return fUnicode;
}

}  // namespace neris
