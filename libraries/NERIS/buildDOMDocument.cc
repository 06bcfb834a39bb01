#include <NERIS/buildDOMDocument.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <regex>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/dom/DOMUserDataHandler.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <MOTA/JXmlMemoryBound.h>

namespace neris {

using namespace xercesc;

namespace {

/// Most entity references a document may expand; a description uses one per file.
constexpr XMLSize_t kEntityExpansionLimit = 100000;

/// The elements whose "name" is their XML identifier.
const char* const kDefinitionTags[] = {"element", "composite", "box",         "tubs",
                                       "eltu",    "trd",       "pcon",        "pgon",
                                       "cons",    "sphere",    "composition", "region"};

void InitialiseParserOnce() {
  static std::once_flag once;
  // The platform is reference-counted; this one reference lasts for the process.
  std::call_once(once, [] { XMLPlatformUtils::Initialize(); });
}

/// The key of the position user data, made once (thread-safe) and only read afterwards.
const XMLCh* PositionKey() {
  static const XString key("nerisSourcePosition");
  static const XMLCh* const unicode = key.unicode_str();
  return unicode;
}

struct ElementPosition {
  int file;
  int line;
};

/// The positions of every element of one document; freed with the document.
class PositionTable : public DOMUserDataHandler {
 public:
  std::vector<std::string> files;
  std::deque<ElementPosition> positions;

  int FileIndex(const std::string& file) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i] == file) return static_cast<int>(i);
    }
    files.push_back(file);
    return static_cast<int>(files.size()) - 1;
  }

  void handle(DOMOperationType operation, const XMLCh* const, void*, const DOMNode*,
              DOMNode*) override {
    if (operation == NODE_DELETED) delete this;
  }
};

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string StripFileScheme(const std::string& uri) {
  if (uri.rfind("file://", 0) == 0) return uri.substr(7);
  return uri;
}

bool RealPath(const std::string& path, std::string& real) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return false;
  real = buffer;
  return true;
}

/// Opens external entities only inside the description's folder.
class FolderEntityResolver : public XMLEntityResolver {
 public:
  explicit FolderEntityResolver(std::string folder) : fFolder(std::move(folder)) {}

  const std::string& Refusal() const { return fRefusal; }

  InputSource* resolveEntity(XMLResourceIdentifier* resource) override {
    const std::string system = XString(resource->getSystemId());
    const std::string base = StripFileScheme(XString(resource->getBaseURI()));
    std::string path;
    std::string why = Check(system, base, path);
    if (why.empty()) return new LocalFileInputSource(XString(path).unicode_str());
    if (fRefusal.empty()) fRefusal = why;
    static const XMLByte kNothing[] = {0};
    return new MemBufInputSource(kNothing, 0, "refused-entity");
  }

 private:
  std::string Check(const std::string& system, const std::string& base, std::string& path) const {
    static const std::regex kScheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    const std::string quoted = "\"" + system + "\"";
    if (system.empty()) return "an external entity without a system identifier is refused";
    std::string local = system;
    if (local.rfind("file://", 0) == 0) {
      local = local.substr(7);
    } else if (std::regex_search(local, kScheme)) {
      return "external entity " + quoted + " is a network address; only files are read";
    }
    std::string candidate = local[0] == '/' ? local : DirectoryOf(base) + "/" + local;
    if (!RealPath(candidate, path)) return "external entity " + quoted + " cannot be opened";
    if (path.rfind(fFolder + "/", 0) != 0) {
      return "external entity " + quoted + " lies outside the description's folder " + fFolder;
    }
    return "";
  }

  std::string fFolder;
  std::string fRefusal;
};

/// Keeps the first fatal error with its place.
class FirstError : public HandlerBase {
 public:
  std::string message;
  void error(const SAXParseException& e) override { Keep(e); }
  void fatalError(const SAXParseException& e) override { Keep(e); }
  void warning(const SAXParseException&) override {}

 private:
  void Keep(const SAXParseException& e) {
    if (!message.empty()) return;
    message = StripFileScheme(XString(e.getSystemId())) + ":" + std::to_string(e.getLineNumber()) +
              ":" + std::to_string(e.getColumnNumber()) + ": " + XString(e.getMessage());
  }
};

/// A DOM parser that records the file and line of every element it makes.
class PositionParser : public XercesDOMParser {
 public:
  PositionTable* table = nullptr;

  PositionParser() : XercesDOMParser(nullptr, mota::JXmlMemoryBound::XmlMemoryManager()) {}

  void startElement(const XMLElementDecl& decl, const unsigned int uri, const XMLCh* const prefix,
                    const RefVectorOf<XMLAttr>& attributes, const XMLSize_t count,
                    const bool isEmpty, const bool isRoot) override {
    DOMNode* parent = fCurrentParent;
    XercesDOMParser::startElement(decl, uri, prefix, attributes, count, isEmpty, isRoot);
    DOMNode* element = parent ? parent->getLastChild() : nullptr;
    if (table == nullptr || element == nullptr) return;
    const Locator* locator = getScanner()->getLocator();
    const std::string file = StripFileScheme(XString(locator->getSystemId()));
    table->positions.push_back(
        {table->FileIndex(file), static_cast<int>(locator->getLineNumber())});
    element->setUserData(PositionKey(), &table->positions.back(), nullptr);
  }
};

/// Gives every definition its name as XML identifier. The elements are collected before any
/// is marked: marking changes the document, which would restart a live node list each time.
void MarkIdentifiers(DOMElement* root) {
  const XString kName("name");
  std::vector<DOMElement*> definitions;
  std::vector<DOMNode*> pending = {root};
  while (!pending.empty()) {
    DOMNode* node = pending.back();
    pending.pop_back();
    for (DOMNode* child = node->getLastChild(); child; child = child->getPreviousSibling()) {
      if (child->getNodeType() == DOMNode::ELEMENT_NODE ||
          child->getNodeType() == DOMNode::ENTITY_REFERENCE_NODE) {
        pending.push_back(child);
      }
    }
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    auto* el = static_cast<DOMElement*>(node);
    const std::string tag = XString(el->getTagName());
    for (const char* definition : kDefinitionTags) {
      if (tag == definition && el->hasAttribute(kName.unicode_str())) definitions.push_back(el);
    }
  }
  for (DOMElement* el : definitions) {
    try {
      el->setIdAttribute(kName.unicode_str(), true);
    } catch (const DOMException&) {
      // content of a kept entity reference is read-only and keeps no identifiers
    }
  }
}

}  // namespace

DOMDocument* buildDOMDocument(const XString& file, bool keepEntities) {
  std::string fault;
  DOMDocument* doc = buildDOMDocument(file, keepEntities, fault);
  if (doc == nullptr) std::cerr << fault << std::endl;
  return doc;
}

DOMDocument* buildDOMDocument(const XString& file, bool keepEntities, std::string& fault) {
  InitialiseParserOnce();
  std::string folder;
  if (!RealPath(DirectoryOf(file), folder)) {
    fault = file + ": the folder of the description cannot be found";
    return nullptr;
  }
  FolderEntityResolver resolver(folder);
  FirstError errors;
  SecurityManager security;
  security.setEntityExpansionLimit(kEntityExpansionLimit);

  mota::JXmlMemoryBound bound;
  PositionParser parser;
  parser.setValidationScheme(XercesDOMParser::Val_Never);
  parser.setDoNamespaces(false);
  parser.setDoSchema(false);
  parser.setLoadExternalDTD(false);  // the entities are declared in the internal subset
  parser.setCreateEntityReferenceNodes(keepEntities);
  parser.setIncludeIgnorableWhitespace(false);
  parser.setXMLEntityResolver(&resolver);
  parser.setDisableDefaultEntityResolution(true);
  parser.setSecurityManager(&security);
  parser.setErrorHandler(&errors);
  parser.setExitOnFirstFatalError(true);

  auto* table = new PositionTable;
  parser.table = table;
  try {
    parser.parse(file.unicode_str());
  } catch (const XMLException& e) {
    if (errors.message.empty()) errors.message = file + ": " + XString(e.getMessage());
  } catch (const DOMException& e) {
    if (errors.message.empty()) errors.message = file + ": " + XString(e.getMessage());
  } catch (const SAXParseException&) {
    // kept by the error handler
  } catch (const OutOfMemoryException&) {
    if (!bound.Exceeded()) throw;
    errors.message = file + ": reading it takes more than " +
                     std::to_string(bound.MostBytes() >> 20) +
                     " MB: its entity references expand too far";
  }
  DOMDocument* doc = parser.getDocument();
  fault = !resolver.Refusal().empty() ? file + ": " + resolver.Refusal() : errors.message;
  if (fault.empty() && (doc == nullptr || doc->getDocumentElement() == nullptr)) {
    fault = file + ": no document element";
  }
  if (!fault.empty()) {
    delete table;
    return nullptr;
  }
  doc = parser.adoptDocument();
  doc->setUserData(PositionKey(), table, table);
  MarkIdentifiers(doc->getDocumentElement());
  return doc;
}

bool sourcePosition(const DOMNode* node, SourcePosition& where) {
  for (; node != nullptr; node = node->getParentNode()) {
    auto* position = static_cast<const ElementPosition*>(node->getUserData(PositionKey()));
    if (position == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    auto* doc = node->getOwnerDocument();
    auto* table = static_cast<PositionTable*>(doc ? doc->getUserData(PositionKey()) : nullptr);
    if (table == nullptr) return false;
    where.file = table->files[position->file];
    where.line = position->line;
    return true;
  }
  return false;
}

std::string where(const DOMNode* node) {
  SourcePosition position;
  if (!sourcePosition(node, position)) return "";
  return position.file + ":" + std::to_string(position.line) + ": ";
}

}  // namespace neris
