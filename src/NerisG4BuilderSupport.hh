#ifndef NERISG4BUILDERSUPPORT_HH
#define NERISG4BUILDERSUPPORT_HH

// Attribute access and the fatal exit shared by the description builder's sources.

#include <NERIS/XString.h>

#include <string>
#include <vector>
#include <xercesc/dom/DOMElement.hpp>

namespace nerisg4 {

/// An attribute's text; the empty text when it is absent.
std::string Attr(const xercesc::DOMElement* el, const char* name);
/// The numbers of a list attribute, in order; stops at the first item that is not a number.
std::vector<double> Numbers(const xercesc::DOMElement* el, const char* name);
/// Exactly n numbers of a list attribute; any other count is a fatal error naming the volume.
std::vector<double> NumbersOf(const xercesc::DOMElement* el, const char* name, std::size_t n,
                              const std::string& volume);
/// The same for an optional attribute: `defaults` when it is absent.
std::vector<double> NumbersOr(const xercesc::DOMElement* el, const char* name,
                              const std::vector<double>& defaults, const std::string& volume);
/// A decimal identifier ("NERISvolu", "NERISregion"); empty reads as 0.
int Identifier(const xercesc::DOMElement* el, const char* name);
/// The element children of el with the given tag, in document order.
std::vector<xercesc::DOMElement*> Children(const xercesc::DOMElement* el, const char* tag);
/// Prints the message on the toolkit's error stream and ends the process with status 1.
[[noreturn]] void Fatal(const std::string& message);

}  // namespace nerisg4

#endif
