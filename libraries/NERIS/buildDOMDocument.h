#ifndef NERIS_BUILDDOMDOCUMENT_H
#define NERIS_BUILDDOMDOCUMENT_H

#include <string>

#include <xercesc/dom/DOMDocument.hpp>

#include <NERIS/XString.h>

namespace neris {

/// Reads a description into a DOM document that the caller owns (release it with
/// `doc->release()`), or returns null after printing why on the standard error stream, with
/// the file, line and column of the fault.
///
/// A description may be split into files: the main file declares each part as an external
/// parsed entity in its DOCTYPE and references it where it belongs. Only files inside the main
/// file's folder (after following links) are read; a system identifier that names a network
/// address (any scheme but file:), or that leads out of the folder, is refused and the
/// document is not built. No external DTD is read, and entity expansion is bounded. With
/// `keepEntities` the references stay in the tree as entity reference nodes above their content,
/// which the DOM then holds read-only (a document to query, not to walk: the walker writes into its
/// document); otherwise their content takes their place.
///
/// Every element of the result remembers its file and line (sourcePosition), and every
/// definition (a material, a shape, a composition, a region) outside kept entity references
/// has its "name" as its XML identifier, so `getElementById("everything")` finds the top
/// composition. The parser needs no set-up by the caller.
xercesc::DOMDocument* buildDOMDocument(const XString& file, bool keepEntities);
/// As above, but a fault is handed back in `fault` ("file:line:column: what") instead of being
/// printed.
xercesc::DOMDocument* buildDOMDocument(const XString& file, bool keepEntities, std::string& fault);

/// Where a node of a document built by buildDOMDocument stands in its source.
struct SourcePosition {
  std::string file;  ///< the file of the entity that holds it, as given or declared
  int line = 0;
};

/// The position of an element (or of its nearest element ancestor); false when the document
/// was not read by buildDOMDocument.
bool sourcePosition(const xercesc::DOMNode* node, SourcePosition& where);

/// "file:line: " for an element, or the empty text when its position is unknown.
std::string where(const xercesc::DOMNode* node);

}  // namespace neris

#endif  // NERIS_BUILDDOMDOCUMENT_H
