#include <MOTA/JGeometryXML.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <MOTA/JCalibrationNamepath.h>
#include <MOTA/JException.h>
#include <MOTA/JGeometryQuery.h>
#include <MOTA/JStreamLog.h>
#include <MOTA/JXmlMemoryBound.h>

namespace fs = std::filesystem;
namespace xml = xercesc;

namespace mota {
namespace {

constexpr const char* kScheme = "xmlfile://";
/// Most entity expansions a description may make; a guard against exponential entities.
constexpr XMLSize_t kMaxEntityExpansions = 100000;

/// UTF-8 of a Xerces text (UTF-16); an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const XMLCh* text) {
  std::string utf8;
  if (!text) return utf8;
  for (const XMLCh* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

/// Xerces-C is set up while a description is read and closed after it; the set-up itself is not
/// thread-safe, so one description is read at a time.
class XercesSession {
 public:
  XercesSession() : lock_(Mutex()) { xml::XMLPlatformUtils::Initialize(); }
  ~XercesSession() { xml::XMLPlatformUtils::Terminate(); }
  XercesSession(const XercesSession&) = delete;
  XercesSession& operator=(const XercesSession&) = delete;

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  std::lock_guard<std::mutex> lock_;
};

/// Opens the files of external entities, and only those inside the main file's folder. Anything
/// else (another folder, a network address) is refused: the entity reads as empty and the
/// refusal is kept, to fail the reading of the description.
class EntityGate : public xml::XMLEntityResolver {
 public:
  explicit EntityGate(fs::path folder) : folder_(std::move(folder)) {}

  xml::InputSource* resolveEntity(xml::XMLResourceIdentifier* resource) override {
    const std::string system_id = ToUtf8(resource->getSystemId());
    const std::string base = ToUtf8(resource->getBaseURI());
    std::string refusal;
    fs::path file = Locate(system_id, base, refusal);
    if (!refusal.empty()) {
      if (refusal_.empty()) {
        refusal_ =
            "entity \"" + system_id + "\" (in " + (base.empty() ? "?" : base) + ") " + refusal;
      }
      static const XMLByte kEmpty[] = "";
      return new xml::MemBufInputSource(kEmpty, 0, "refused entity");
    }
    xml::TranscodeFromStr name(reinterpret_cast<const XMLByte*>(file.c_str()), file.string().size(),
                               "UTF-8");
    return new xml::LocalFileInputSource(name.str());
  }

  const std::string& Refusal() const { return refusal_; }

 private:
  static std::string StripFileScheme(std::string uri) {
    if (uri.compare(0, 7, "file://") == 0) return uri.substr(7);
    if (uri.compare(0, 5, "file:") == 0) return uri.substr(5);
    return uri;
  }

  fs::path Locate(const std::string& system_id, const std::string& base,
                  std::string& refusal) const {
    std::string id = StripFileScheme(system_id);
    std::size_t colon = id.find(':');
    std::size_t slash = id.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
      refusal = "refused: only files in " + folder_.string() + " are read, never a network address";
      return {};
    }
    fs::path file = id;
    if (file.is_relative()) file = fs::path(StripFileScheme(base)).parent_path() / file;
    std::error_code ec;
    fs::path real = fs::canonical(file, ec);
    if (ec) {
      refusal = "names " + file.string() + ", which does not exist";
      return {};
    }
    if (!IsWithinFolder(folder_, real)) {
      refusal = "refused: " + real.string() + " is outside the folder " + folder_.string() +
                " of the main file";
      return {};
    }
    return real;
  }

  fs::path folder_;
  std::string refusal_;
};

/// Keeps the first fault of the parse with its file, line and column.
class ErrorCollector : public xml::ErrorHandler {
 public:
  void warning(const xml::SAXParseException&) override {}
  void error(const xml::SAXParseException& e) override { Keep(e); }
  void fatalError(const xml::SAXParseException& e) override { Keep(e); }
  void resetErrors() override { first_.clear(); }
  const std::string& First() const { return first_; }

 private:
  void Keep(const xml::SAXParseException& e) {
    if (!first_.empty()) return;
    first_ = ToUtf8(e.getSystemId()) + ", line " + std::to_string(e.getLineNumber()) + ", column " +
             std::to_string(e.getColumnNumber()) + ": " + ToUtf8(e.getMessage());
  }
  std::string first_;
};

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

/// One element of the description. Names are numbers in the description's word table; the
/// descendants of element i are the elements i+1 .. end-1 (preorder).
struct Element {
  uint32_t name = kNone;
  uint32_t local_name = kNone;  // the name after a prefix "x:", else the name
  std::vector<std::pair<uint32_t, std::string>> attributes;
  uint32_t first_child = kNone;
  uint32_t next_sibling = kNone;
  uint32_t end = 0;

  const std::string* Attribute(uint32_t wanted) const {
    for (const auto& [attribute, value] : attributes) {
      if (attribute == wanted) return &value;
    }
    return nullptr;
  }
};

/// A query step with its names looked up in the word table.
struct CompiledStep {
  bool descendant = false;
  bool any_name = false;
  bool never = false;  // names a word the description lacks: matches nothing
  uint32_t name = kNone;
  std::vector<std::pair<uint32_t, const std::optional<std::string>*>> predicates;
};

}  // namespace

/// The elements of the description, read once; immutable afterwards, so queries need no lock.
class JGeometryXML::Impl {
 public:
  explicit Impl(const std::string& url) {
    const std::string scheme = kScheme;
    if (url.compare(0, scheme.size(), scheme) != 0) {
      throw JException("Geometry URL \"" + url + "\" does not begin with \"xmlfile://\"");
    }
    const std::string path = url.substr(scheme.size());
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real)) {
      throw JException("XML geometry file \"" + path + "\" (from " + url + ") does not exist");
    }
    filename_ = real.string();
    Read(real);
  }

  const std::string& Filename() const { return filename_; }

  /// The elements that the query selects, in document order.
  std::vector<uint32_t> Select(const JGeometryQuery& query) const {
    std::vector<uint32_t> selected;
    const uint32_t attribute = query.attribute.empty() ? kNone : Word(query.attribute);
    if (!query.attribute.empty() && attribute == kNone) return selected;
    const auto path = Compile(query.path);
    const auto condition = Compile(query.condition);
    for (uint32_t e : Follow(path, kNone)) {
      if (attribute != kNone && !elements_[e].Attribute(attribute)) continue;
      if (!condition.empty() && Follow(condition, e).empty()) continue;
      selected.push_back(e);
    }
    return selected;
  }

  /// The attribute `name` of element `e`, which must have it.
  const std::string& AttributeOf(uint32_t e, const std::string& name) const {
    return *elements_[e].Attribute(Word(name));
  }

  /// All attributes of element `e`, or only `only` when it is not empty.
  std::map<std::string, std::string> AttributesOf(uint32_t e, const std::string& only) const {
    std::map<std::string, std::string> attributes;
    if (!only.empty()) {
      attributes[only] = AttributeOf(e, only);
      return attributes;
    }
    for (const auto& [name, value] : elements_[e].attributes)
      attributes[words_[name]] = value;
    return attributes;
  }

 private:
  void Read(const fs::path& file) {
    XercesSession session;
    EntityGate gate(file.parent_path());
    ErrorCollector errors;
    xml::SecurityManager security;
    security.setEntityExpansionLimit(kMaxEntityExpansions);
    std::string failure;
    {
      JXmlMemoryBound bound;
      xml::XercesDOMParser parser(nullptr, JXmlMemoryBound::XmlMemoryManager());
      parser.setValidationScheme(xml::XercesDOMParser::Val_Never);
      parser.setDoNamespaces(false);
      parser.setDoSchema(false);
      parser.setLoadExternalDTD(false);
      // An included file stays a step of the path, named after its entity, as queries
      // such as "//BarrelEMcal_s/section/..." expect.
      parser.setCreateEntityReferenceNodes(true);
      parser.setCreateCommentNodes(false);
      parser.setDisableDefaultEntityResolution(true);
      parser.setXMLEntityResolver(&gate);
      parser.setErrorHandler(&errors);
      parser.setSecurityManager(&security);
      try {
        xml::TranscodeFromStr name(reinterpret_cast<const XMLByte*>(filename_.c_str()),
                                   filename_.size(), "UTF-8");
        xml::LocalFileInputSource source(name.str());
        parser.parse(source);
      } catch (const xml::XMLException& e) {
        failure = ToUtf8(e.getMessage());
      } catch (const xml::DOMException& e) {
        failure = ToUtf8(e.getMessage());
      } catch (const xml::OutOfMemoryException&) {
        failure = "reading it takes more than " + std::to_string(bound.MostBytes() >> 20) +
                  " MB: its entity references expand too far";
        if (!bound.Exceeded()) throw;
      }
      if (gate.Refusal().empty() && errors.First().empty() && failure.empty()) {
        if (!parser.getDocument() || !parser.getDocument()->getDocumentElement()) {
          failure = "no root element";
        } else {
          Convert(parser.getDocument()->getDocumentElement());
        }
      }
    }
    const std::string what = !gate.Refusal().empty()   ? gate.Refusal()
                             : !errors.First().empty() ? errors.First()
                                                       : failure;
    if (!what.empty()) {
      throw JException("Error reading the XML geometry " + filename_ + ": " + what);
    }
  }

  /// Copies the element tree out of the document, without recursion (hostile depths).
  void Convert(const xml::DOMElement* root) {
    struct Open {
      const xml::DOMNode* node;
      uint32_t index;
      uint32_t last_child;
    };
    std::vector<Open> open;
    auto add = [&](const xml::DOMNode* node) {
      Element element;
      const std::string name = ToUtf8(node->getNodeName());
      element.name = Intern(name);
      std::size_t colon = name.find(':');
      element.local_name =
          colon == std::string::npos ? element.name : Intern(name.substr(colon + 1));
      if (const xml::DOMNamedNodeMap* attributes = node->getAttributes()) {
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
          const xml::DOMNode* attribute = attributes->item(i);
          element.attributes.emplace_back(Intern(ToUtf8(attribute->getNodeName())),
                                          ToUtf8(attribute->getNodeValue()));
        }
      }
      const auto index = static_cast<uint32_t>(elements_.size());
      by_name_.resize(words_.size());
      by_name_[element.name].push_back(index);
      if (element.local_name != element.name) by_name_[element.local_name].push_back(index);
      elements_.push_back(std::move(element));
      if (!open.empty()) {
        Open& parent = open.back();
        if (parent.last_child == kNone) {
          elements_[parent.index].first_child = index;
        } else {
          elements_[parent.last_child].next_sibling = index;
        }
        parent.last_child = index;
      }
      open.push_back({node->getFirstChild(), index, kNone});
    };
    add(root);
    while (!open.empty()) {
      const xml::DOMNode* next = open.back().node;
      while (next && next->getNodeType() != xml::DOMNode::ELEMENT_NODE &&
             next->getNodeType() != xml::DOMNode::ENTITY_REFERENCE_NODE) {
        next = next->getNextSibling();
      }
      if (!next) {
        elements_[open.back().index].end = static_cast<uint32_t>(elements_.size());
        open.pop_back();
        continue;
      }
      open.back().node = next->getNextSibling();
      add(next);
    }
    by_name_.resize(words_.size());
  }

  uint32_t Intern(const std::string& word) {
    auto [found, added] = word_ids_.emplace(word, static_cast<uint32_t>(words_.size()));
    if (added) words_.push_back(word);
    return found->second;
  }

  /// The number of a word of the description; kNone when no name in it is that word.
  uint32_t Word(const std::string& word) const {
    auto found = word_ids_.find(word);
    return found == word_ids_.end() ? kNone : found->second;
  }

  std::vector<CompiledStep> Compile(const std::vector<JGeometryQuery::Step>& steps) const {
    std::vector<CompiledStep> compiled;
    for (const auto& step : steps) {
      CompiledStep c;
      c.descendant = step.descendant;
      c.any_name = step.name == "*";
      if (!c.any_name) {
        c.name = Word(step.name);
        c.never = c.name == kNone;
      }
      for (const auto& predicate : step.predicates) {
        const uint32_t attribute = Word(predicate.attribute);
        if (attribute == kNone) c.never = true;
        c.predicates.emplace_back(attribute, &predicate.value);
      }
      compiled.push_back(std::move(c));
    }
    return compiled;
  }

  bool Matches(uint32_t e, const CompiledStep& step) const {
    const Element& element = elements_[e];
    if (!step.any_name && element.name != step.name && element.local_name != step.name) {
      return false;
    }
    for (const auto& [attribute, wanted] : step.predicates) {
      const std::string* value = element.Attribute(attribute);
      if (!value || (*wanted && *value != **wanted)) return false;
    }
    return true;
  }

  /// The elements reached by `steps` from `context` (kNone: the document), in document order,
  /// each once.
  std::vector<uint32_t> Follow(const std::vector<CompiledStep>& steps, uint32_t context) const {
    std::vector<uint32_t> current;
    if (steps.empty() || elements_.empty()) return current;
    for (const auto& step : steps) {
      if (step.never) return current;
    }
    std::size_t first_step = 0;
    if (context == kNone) {
      const auto& step = steps[0];
      if (!step.descendant) {
        if (Matches(0, step)) current.push_back(0);
      } else if (step.any_name) {
        for (uint32_t e = 0; e < elements_.size(); ++e) {
          if (Matches(e, step)) current.push_back(e);
        }
      } else {
        for (uint32_t e : by_name_[step.name]) {
          if (Matches(e, step)) current.push_back(e);
        }
      }
      first_step = 1;
    } else {
      current.push_back(context);
    }
    for (std::size_t s = first_step; s < steps.size() && !current.empty(); ++s) {
      current = Expand(current, steps[s]);
    }
    return current;
  }

  /// One step from every element of `from` (in document order); the result is in document
  /// order, each element once.
  std::vector<uint32_t> Expand(const std::vector<uint32_t>& from, const CompiledStep& step) const {
    std::vector<uint32_t> result;
    if (step.descendant) {
      // Subtrees are index ranges: skipping those inside one already walked keeps the result
      // ordered and free of repeats.
      uint32_t covered_to = 0;
      for (uint32_t e : from) {
        for (uint32_t d = std::max(e + 1, covered_to); d < elements_[e].end; ++d) {
          if (Matches(d, step)) result.push_back(d);
        }
        covered_to = std::max(covered_to, elements_[e].end);
      }
      return result;
    }
    for (uint32_t e : from) {
      for (uint32_t c = elements_[e].first_child; c != kNone; c = elements_[c].next_sibling) {
        if (Matches(c, step)) result.push_back(c);
      }
    }
    // The children of an element can follow those of an element nested inside it.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
  }

  std::string filename_;
  std::vector<Element> elements_;
  std::vector<std::string> words_;
  std::unordered_map<std::string, uint32_t> word_ids_;
  std::vector<std::vector<uint32_t>> by_name_;  // by word: the elements of that (local) name
};

// ---------------------------------------------------------------------------------------------

namespace {

/// The parsed query, or nothing after a message; `need_attribute` for the text forms.
std::optional<JGeometryQuery> ParseQuery(const std::string& xpath, bool need_attribute) {
  std::string error;
  auto query = JGeometryQuery::Parse(xpath, error);
  if (!query) {
    jerr << "Geometry query is malformed: " << error << std::endl;
    return std::nullopt;
  }
  if (need_attribute && query->attribute.empty()) {
    jerr << "Geometry query " << xpath << " selects elements; a text needs a final /@attribute"
         << std::endl;
    return std::nullopt;
  }
  return query;
}

}  // namespace

JGeometryXML::JGeometryXML(std::string url, int32_t run, std::string context)
    : JGeometry(url, run, context), impl_(std::make_unique<Impl>(url)) {
  SetRunRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

JGeometryXML::~JGeometryXML() = default;

const std::string& JGeometryXML::GetFilename() const {
  return impl_->Filename();
}

bool JGeometryXML::Get(std::string xpath, std::string& sval) {
  auto query = ParseQuery(xpath, true);
  if (!query) return false;
  auto selected = impl_->Select(*query);
  if (selected.empty()) return false;
  sval = impl_->AttributeOf(selected.front(), query->attribute);
  return true;
}

bool JGeometryXML::Get(std::string xpath, std::map<std::string, std::string>& svals) {
  auto query = ParseQuery(xpath, false);
  if (!query) return false;
  auto selected = impl_->Select(*query);
  if (selected.empty()) return false;
  svals = impl_->AttributesOf(selected.front(), query->attribute);
  return true;
}

bool JGeometryXML::GetMultiple(std::string xpath, std::vector<std::string>& vsval) {
  vsval.clear();
  auto query = ParseQuery(xpath, true);
  if (!query) return false;
  for (uint32_t e : impl_->Select(*query))
    vsval.push_back(impl_->AttributeOf(e, query->attribute));
  return true;
}

bool JGeometryXML::GetMultiple(std::string xpath,
                               std::vector<std::map<std::string, std::string>>& vsvals) {
  vsvals.clear();
  auto query = ParseQuery(xpath, false);
  if (!query) return false;
  for (uint32_t e : impl_->Select(*query)) {
    vsvals.push_back(impl_->AttributesOf(e, query->attribute));
  }
  return true;
}

}  // namespace mota
