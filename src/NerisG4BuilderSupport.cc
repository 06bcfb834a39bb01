#include "NerisG4BuilderSupport.hh"

#include <MOTA/JFatalError.h>

#include <cstdlib>
#include <sstream>
#include <xercesc/dom/DOMNode.hpp>

#include "G4ios.hh"

namespace nerisg4 {

std::string Attr(const xercesc::DOMElement* el, const char* name) {
  if (el == nullptr) return std::string();
  const neris::XString key(name);
  return neris::XString(el->getAttribute(key.unicode_str()));
}

std::vector<double> Numbers(const xercesc::DOMElement* el, const char* name) {
  std::istringstream text(Attr(el, name));
  std::vector<double> values;
  double value;
  while (text >> value)
    values.push_back(value);
  return values;
}

std::vector<double> NumbersOf(const xercesc::DOMElement* el, const char* name, std::size_t n,
                              const std::string& volume) {
  std::vector<double> values = Numbers(el, name);
  if (values.size() != n) {
    std::ostringstream message;
    message << "NerisG4Builder error: volume " << volume << " attribute " << name << " holds "
            << values.size() << " numbers, " << n << " expected.";
    Fatal(message.str());
  }
  return values;
}

std::vector<double> NumbersOr(const xercesc::DOMElement* el, const char* name,
                              const std::vector<double>& defaults, const std::string& volume) {
  if (Attr(el, name).empty()) return defaults;
  return NumbersOf(el, name, defaults.size(), volume);
}

int Identifier(const xercesc::DOMElement* el, const char* name) {
  return std::atoi(Attr(el, name).c_str());
}

std::vector<xercesc::DOMElement*> Children(const xercesc::DOMElement* el, const char* tag) {
  std::vector<xercesc::DOMElement*> found;
  if (el == nullptr) return found;
  const std::string wanted(tag);
  for (xercesc::DOMNode* node = el->getFirstChild(); node != nullptr;
       node = node->getNextSibling()) {
    if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
    auto* child = static_cast<xercesc::DOMElement*>(node);
    if (neris::XString(child->getTagName()) == wanted) found.push_back(child);
  }
  return found;
}

void Fatal(const std::string& message) {
  throw mota::JFatalError(message, 1);
}

}  // namespace nerisg4
