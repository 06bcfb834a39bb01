#!/usr/bin/env python3
"""Generates the object binding of a ZOHM schema from its template.

    zohm_generate.py <template.xml> <output-dir>

writes the object binding zohm_<class>.hpp and zohm_<class>.cc and the flat
record interface zohm_<class>.h and zohm_<class>.c. The template is the one declaration
of the data model: one element per line, two blanks of indentation per level,
attributes name="value" in byte order. An attribute whose value is a type word is
stored in every element; any other value (occurrence, version, units) is fixed.
"""

import os
import re
import sys

TYPE_WORDS = {"int", "float", "string", "boolean", "Particle_t"}

# Per type word: C++ member type, getter type, setter parameter, initial value,
# storage kind (what getAttribute's address points at).
CXX = {
    "int": ("int32_t", "int", "int", "0", "int"),
    "float": ("float", "float", "float", "0", "float"),
    "string": ("std::string", "std::string", "const std::string&", None, "string"),
    "boolean": ("int32_t", "bool", "bool", "0", "int"),
    "Particle_t": ("int32_t", "Particle_t", "Particle_t", "0", "int"),
}
IRREGULAR_PLURALS = {"properties": "List", "momentum": "Momenta", "vertex": "Vertices"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children = tag, attrs, parent, []

    def stored(self):
        return [(n, v) for n, v in self.attrs if v in TYPE_WORDS]

    def is_list(self):
        return dict(self.attrs).get("maxOccurs", "1") != "1"

    def path(self):
        """Enclosing elements from the root down to the direct parent."""
        chain, node = [], self.parent
        while node is not None:
            chain.append(node)
            node = node.parent
        return chain[::-1]


def parse(text):
    root, stack = None, []
    for number, line in enumerate(text.splitlines(), 1):
        body = line.strip()
        if body.startswith("</"):
            stack.pop()
            continue
        match = re.match(r"<(\w+)((?:\s+\w+=\"[^\"]*\")*)\s*(/?)>$", body)
        if not match:
            sys.exit("template line %d is not one tag: %s" % (number, line))
        attrs = re.findall(r"(\w+)=\"([^\"]*)\"", match.group(2))
        node = Node(match.group(1), attrs, stack[-1] if stack else None)
        if stack:
            stack[-1].children.append(node)
        else:
            root = node
        if not match.group(3):
            stack.append(node)
    return root


def walk(node):
    yield node
    for child in node.children:
        yield from walk(child)


def class_name(tag):
    return tag[0].upper() + tag[1:]


def plural(tag):
    if tag in IRREGULAR_PLURALS:
        suffix = IRREGULAR_PLURALS[tag]
        return class_name(tag) + suffix if suffix == "List" else suffix
    return class_name(tag) + ("es" if tag.endswith("s") else "s")


def fixed_type(value):
    if re.fullmatch(r"-?\d+", value):
        return "int", value
    if re.fullmatch(r"-?\d+\.\d+", value):
        return "float", value + "f"
    return "std::string", '"%s"' % value


def getter(name):
    return "get" + name[0].upper() + name[1:]


class Schema:
    def __init__(self, text):
        self.text = text
        self.root = parse(text)
        root_attrs = dict(self.root.attrs)
        self.cls = root_attrs["class"]
        self.ns = "zohm_" + self.cls
        self.occurrences = {}
        for node in walk(self.root):
            if node is not self.root:
                self.occurrences.setdefault(node.tag, []).append(node)
        self.first = {tag: nodes[0] for tag, nodes in self.occurrences.items()}
        self.order = []  # classes children first: post-order of first occurrences
        self._post_order(self.root, set())
        self.link_classes = {n.tag for n in walk(self.root) if n.parent and not n.is_list()}

    def _post_order(self, node, seen):
        for child in node.children:
            if child.tag not in seen and self.first[child.tag] is child:
                self._post_order(child, seen)
        if node is not self.root and node.tag not in seen:
            seen.add(node.tag)
            self.order.append(node.tag)

    def inherited(self, tag):
        """Attributes of enclosing elements, last occurrence first, root down."""
        own = {n for n, _ in self.first[tag].attrs}
        result, seen = [], set()
        for occurrence in reversed(self.occurrences[tag]):
            for enclosing in occurrence.path():
                for name, value in enclosing.attrs:
                    if name not in own and name not in seen:
                        seen.add(name)
                        result.append((name, value))
        return result

    def answer_kinds(self, tag, name):
        """Storage kinds of the elements that can answer `name` for this tag."""
        kinds = set()
        for occurrence in self.occurrences[tag]:
            for enclosing in reversed(occurrence.path()):
                stored = dict(enclosing.stored())
                if name in stored:
                    kinds.add(CXX[stored[name]][4])
                    break
        return kinds


# ------------------------------------------------------------------------ header

def header(s):
    out = [
        "#pragma once",
        "// Object binding of the ZOHM schema \"%s\", generated at build time from its" % s.cls,
        "// template (libraries/ZOHM/schemas/%s.xml) by tools/zohm_generate.py." % s.ns,
        "",
        "#include <ZOHM/ElementList.h>",
        "#include <particleType.h>",
        "",
        "#include <cstdint>",
        "#include <list>",
        "#include <string>",
        "",
        "namespace %s {" % s.ns,
        "",
        "using zohm::streamable;",
        "using zohm::codon;",
        "using chromosome = zohm::chromosome;",
        "",
        "/// A particle type number as a file holds it; a number beyond the enumeration's range",
        "/// (a damaged file) reads as Unknown.",
        "inline Particle_t ParticleOfNumber(int32_t number) {",
        "  return number >= 0 && number <= 255 ? static_cast<Particle_t>(number) : Unknown;",
        "}",
    ]
    for constant in ("default_status", "bits_integrity", "no_integrity", "crc32_integrity",
                     "bits_compression", "no_compression", "z_compression", "bz2_compression"):
        out.append("using zohm::k_%s;" % constant)
    out += [
        "",
        "class ZOHM;",
        "using ZOHM_Element = zohm::BasicElement<ZOHM>;",
        "template <class T>",
        "using ZOHM_ElementList = zohm::ElementList<T>;",
        "template <class T>",
        "using ZOHM_ElementLink = zohm::ElementLink<T>;",
        "template <class T>",
        "zohm::host_list<T>& HostList(ZOHM& record);",
        "",
    ]
    for tag in s.order:
        out += element_class(s, tag)
    out += record_class(s)
    out += [
        "/// Reads records of this schema from a stream that the caller opened.",
        "class istream : public zohm::istream {",
        " public:",
        "  explicit istream(std::istream& src);",
        "  using zohm::istream::operator>>;",
        "  /// Reads the next data record into `record`, which is emptied first.",
        "  istream& operator>>(ZOHM& record);",
        "};",
        "",
        "/// Writes records of this schema to a stream that the caller opened.",
        "class ostream : public zohm::ostream {",
        " public:",
        "  explicit ostream(std::ostream& src);",
        "  using zohm::ostream::operator<<;",
        "  ostream& operator<<(ZOHM& record);",
        "};",
        "",
        "}  // namespace %s" % s.ns,
        "",
    ]
    return "\n".join(out)


def view_type(child):
    return class_name(child.tag) + ("List" if child.is_list() else "Link")


def view_member(child):
    return "m_%s_%s" % (child.tag, "list" if child.is_list() else "link")


def fixed_getter(name, value):
    kind, literal = fixed_type(value)
    return "  %s %s() const { return %s; }" % (kind, getter(name), literal)


def inherited_getter(s, tag, name, value):
    if value not in TYPE_WORDS:
        return fixed_getter(name, value)
    member, result, _, _, kind = CXX[value]
    kinds = s.answer_kinds(tag, name)
    if kinds - {kind}:
        sys.exit("%s: %s asks for %s, stored with another type by an enclosing element"
                 % (s.ns, class_name(tag), name))
    where = "%s::%s::%s" % (s.ns, class_name(tag), getter(name))
    read = 'Inherited<%s>("%s", "%s")' % (member, name, where)
    if value == "boolean":
        read += " != 0"
    elif value == "Particle_t":
        read = "ParticleOfNumber(%s)" % read
    return "  %s %s() const { return %s; }" % (result, getter(name), read)


def child_accessors(owner, child, ns):
    view, member, cls = view_type(child), view_member(child), class_name(child.tag)
    many = plural(child.tag)
    if child.is_list():
        get = "  %s& get%s(int index) { return %s(index); }" % (cls, cls, member)
    else:
        get = ('  %s& get%s() {\n    if (%s.empty()) throw std::runtime_error("%s::%s::get%s error - '
               'the link holds no element");\n    return %s.front();\n  }'
               % (cls, cls, member, ns, owner, cls, member))
    return [
        get,
        "  %s& get%s() { return %s; }" % (view, many, member),
        "  %sList add%s(int count, int start) { return %s.add(count, start); }" % (cls, many, member),
        "  void delete%s(int count, int start) { %s.del(count, start); }" % (many, member),
    ]


def element_class(s, tag):
    node, cls = s.first[tag], class_name(tag)
    stored = node.stored()
    described = ", ".join("%s %s" % (n, v) for n, v in stored) or "no data attributes"
    out = ["/// The \"%s\" element: %s." % (tag, described),
           "class %s final : public ZOHM_Element {" % cls, " public:", "  ~%s() override;" % cls]
    out += [inherited_getter(s, tag, n, v) for n, v in s.inherited(tag)]
    for name, value in node.attrs:
        if value in TYPE_WORDS:
            member, result, param, _, _ = CXX[value]
            read = "m_" + name
            if value == "boolean":
                read += " != 0"
            elif value == "Particle_t":
                read = "ParticleOfNumber(%s)" % read
            out.append("  %s %s() const { return %s; }" % (result, getter(name), read))
            out.append("  void set%s(%s value) { m_%s = value; }" % (getter(name)[3:], param, name))
        else:
            out.append(fixed_getter(name, value))
    for child in node.children:
        out += child_accessors(cls, child, s.ns)
    out += [
        "  const void* getAttribute(const std::string& name) const override;",
        "",
        " private:",
        "  friend class zohm::ElementList<%s>;" % cls,
        "  /// Least bytes of the data attributes in a stream.",
        "  static constexpr std::size_t kAttributeBytes = %d;" % (4 * len(stored)),
        "  explicit %s(zohm::Element* parent);" % cls,
        "  void streamer(zohm::istream& s) override;",
        "  void streamer(zohm::ostream& s) override;",
        "",
    ]
    out += ["  %s m_%s;" % (CXX[v][0], n) for n, v in stored]
    out += ["  %s %s;" % (view_type(c), view_member(c)) for c in node.children]
    out += ["};", "using %sList = ZOHM_ElementList<%s>;" % (cls, cls)]
    if tag in s.link_classes:
        out.append("using %sLink = ZOHM_ElementLink<%s>;" % (cls, cls))
    out.append("")
    return out


def host_tags(s):
    return sorted(s.first)


def record_class(s):
    root = s.root
    roots = {c.tag for c in root.children}
    out = ["/// One record of the schema: owner of every element, one host list per tag.",
           "class ZOHM final : public ZOHM_Element {", " public:", "  ZOHM();", "  ~ZOHM() override;",
           "  ZOHM(const ZOHM&) = delete;", "  ZOHM& operator=(const ZOHM&) = delete;"]
    out += [fixed_getter(n, v) for n, v in root.attrs]
    for tag in host_tags(s):
        if tag in roots:
            continue
        cls = class_name(tag)
        out.append("  %sList get%s() { return {&m_%s_plist, m_%s_plist.begin(), m_%s_plist.end(), "
                   "nullptr}; }" % (cls, plural(tag), tag, tag, tag))
    for child in root.children:
        out += child_accessors("ZOHM", child, s.ns)
    out += [
        "  /// Deletes every element: the record is empty again.",
        "  void clear();",
        "  /// The schema's template text, the header of every stream.",
        "  static std::string DocumentString();",
        "",
        " private:",
        "  template <class T>",
        "  friend zohm::host_list<T>& HostList(ZOHM& record);",
        "  void streamer(zohm::istream& s) override;",
        "  void streamer(zohm::ostream& s) override;",
        "",
    ]
    out += ["  zohm::host_list<%s> m_%s_plist;" % (class_name(t), t) for t in host_tags(s)]
    out += ["  %s %s;" % (view_type(c), view_member(c)) for c in root.children]
    out += ["};", ""]
    return out


# ------------------------------------------------------------------------ source

def source(s):
    out = [
        "// Object binding of the ZOHM schema \"%s\", generated at build time from its" % s.cls,
        "// template by tools/zohm_generate.py.",
        "",
        "#include <ZOHM/%s.hpp>" % s.ns,
        "",
        "namespace %s {" % s.ns,
        "namespace {",
        "",
        "const std::string& Document() {",
        '  static const std::string text = R"ZOHM(%s)ZOHM";' % s.text,
        "  return text;",
        "}",
        "",
        'const zohm::Schema kSchema{"%s", &Document};' % s.ns,
        "",
        "/// An empty child view over the end of the record's host list of T.",
        "template <class T>",
        "zohm::ElementList<T> EmptyView(ZOHM* host, zohm::Element* parent) {",
        "  zohm::host_list<T>& plist = HostList<T>(*host);",
        "  return zohm::ElementList<T>(&plist, plist.end(), plist.end(), parent);",
        "}",
        "",
        "}  // namespace",
        "",
    ]
    for tag in host_tags(s):
        out.append("template <>\nzohm::host_list<%s>& HostList<%s>(ZOHM& record) { return record.m_%s_plist; }"
                   % (class_name(tag), class_name(tag), tag))
    out.append("")
    for tag in s.order:
        out += element_source(s, tag)
    out += record_source(s)
    out += ["}  // namespace %s" % s.ns, ""]
    return "\n".join(out)


def view_inits(children, host):
    return ["%s(EmptyView<%s>(%s, this))" % (view_member(c), class_name(c.tag), host) for c in children]


def element_constructor(cls, stored, children):
    inits = ["ZOHM_Element(parent)"]
    inits += ["m_%s(%s)" % (n, CXX[v][3]) for n, v in stored if CXX[v][3] is not None]
    inits += view_inits(children, "m_host")
    return ["%s::%s(zohm::Element* parent)" % (cls, cls), "    : " + ",\n      ".join(inits) + " {}"]


def streamers(cls, stored, children):
    out = []
    for stream, op in (("istream", ">>"), ("ostream", "<<")):
        body = []
        if stored:
            body.append("  *s.m_xstr %s %s;" % (op, (" %s " % op).join("m_" + n for n, _ in stored)))
        if children:
            body.append("  s %s %s;" % (op, (" %s " % op).join(view_member(c) for c in children)))
        out += ["void %s::streamer(zohm::%s& %s) {" % (cls, stream, "s" if body else "")] + body + ["}", ""]
    return out


def element_source(s, tag):
    node, cls = s.first[tag], class_name(tag)
    stored = node.stored()
    out = element_constructor(cls, stored, node.children) + [""]
    out += ["%s::~%s() {" % (cls, cls)] + ["  %s.del(-1, 0);" % view_member(c) for c in node.children]
    out += ["}", ""]
    out += streamers(cls, stored, node.children)
    out += ["const void* %s::getAttribute(const std::string& name) const {" % cls]
    out += ['  if (name == "%s") return &m_%s;' % (n, n) for n, _ in stored]
    out += ["  return m_parent->getAttribute(name);", "}", ""]
    return out


def record_source(s):
    children = s.root.children
    out = ["ZOHM::ZOHM()", "    : " + ",\n      ".join(view_inits(children, "this")) + " {",
           "  m_host = this;", "}", ""]
    out += ["ZOHM::~ZOHM() { clear(); }", "", "void ZOHM::clear() {"]
    out += ["  %s.del(-1, 0);" % view_member(c) for c in children] + ["}", ""]
    out += ["std::string ZOHM::DocumentString() { return Document(); }", ""]
    out += streamers("ZOHM", [], children)
    out += [
        "istream::istream(std::istream& src) : zohm::istream(src, kSchema) {}",
        "",
        "istream& istream::operator>>(ZOHM& record) {",
        "  ReadRecord(record, [](streamable& r) { static_cast<ZOHM&>(r).clear(); });",
        "  return *this;",
        "}",
        "",
        "ostream::ostream(std::ostream& src) : zohm::ostream(src, kSchema) {}",
        "",
        "ostream& ostream::operator<<(ZOHM& record) {",
        "  WriteRecord(record);",
        "  return *this;",
        "}",
        "",
    ]
    return out



# ------------------------------------------------------------- flat interface

C_TYPES = {"int": "int32_t", "float": "float", "boolean": "bool_t", "string": "string_t",
           "Particle_t": "Particle_t"}
FLAT_KINDS = {"int": "INT", "float": "FLOAT", "boolean": "BOOLEAN", "string": "STRING",
              "Particle_t": "PARTICLE"}


def flat_plural(tag):
    if tag == "vertex":
        return "vertices"
    return tag + ("es" if tag.endswith("s") else "s")


def flat_names(s, tag):
    """The element structure, list structure and field name of a tag."""
    p = s.cls + "_"
    plural = flat_plural(tag)
    return (p + class_name(tag) + "_t", p + class_name(plural) + "_t",
            plural if s.first[tag].is_list() else tag)


def flat_field(s, child):
    element, listed, field = flat_names(s, child.tag)
    return "  %s* %s;" % (listed if child.is_list() else element, field)


def flat_header(s):
    guard = "ZOHM_%s_H" % s.cls.upper()
    out = ["/* Flat record interface of the ZOHM schema \"%s\", generated at build time from" % s.cls,
           " * its template by tools/zohm_generate.py. Plain C. */",
           "#ifndef " + guard, "#define " + guard, "",
           "#include <ZOHM/zohm_flat.h>", "#include <particleType.h>", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for tag in s.order:
        node = s.first[tag]
        element, listed, _ = flat_names(s, tag)
        fields = ["  %s %s;" % (C_TYPES[v], n) for n, v in node.stored()]
        fields += [flat_field(s, c) for c in node.children]
        out += ["typedef struct {"] + (fields or ["  int32_t unused_;"]) + ["} %s;" % element]
        if node.is_list():
            out += ["typedef struct {", "  uint32_t mult;", "  %s in[1];" % element, "} %s;" % listed]
        out.append("")
    out += ["typedef struct {"] + [flat_field(s, c) for c in s.root.children]
    out += ["} %s_ZOHM_t;" % s.cls, "", "typedef zohm_iostream_t %s_iostream_t;" % s.cls, ""]
    p = s.cls
    out += ["extern int32_t zohm_%s_nullTarget;" % p,
            "extern int32_t zohm_%s_buffersize;" % p,
            "extern int32_t zohm_%s_stringsize;" % p,
            "extern int32_t zohm_%s_headersize;" % p,
            "extern char ZOHM_%s_DocumentString[];" % p, ""]
    for setting in ("buffersize", "stringsize", "headersize"):
        out.append("void set_%s_ZOHM_%s(int size);" % (p, setting))
        out.append("int get_%s_ZOHM_%s(void);" % (p, setting))
    out += ["", "%s_ZOHM_t* make_%s_ZOHM(void);" % (p, p)]
    for tag in s.order:
        element, listed, _ = flat_names(s, tag)
        if s.first[tag].is_list():
            out.append("%s* make_%s(int n);" % (listed, listed[:-2]))
        else:
            out.append("%s* make_%s(void);" % (element, element[:-2]))
    out += ["",
            "%s_iostream_t* init_%s_ZOHM(char* filename);" % (p, p),
            "%s_iostream_t* open_%s_ZOHM(char* filename);" % (p, p),
            "%s_ZOHM_t* read_%s_ZOHM(%s_iostream_t* fp);" % (p, p, p),
            "int skip_%s_ZOHM(%s_iostream_t* fp, int nskip);" % (p, p),
            "int flush_%s_ZOHM(%s_ZOHM_t* this1, %s_iostream_t* fp);" % (p, p, p),
            "void close_%s_ZOHM(%s_iostream_t* fp);" % (p, p),
            "", "#ifdef __cplusplus", "}", "#endif", "", "#endif /* %s */" % guard, ""]
    return "\n".join(out)


def c_string(text):
    return "\n".join('  "%s\\n"' % line.replace("\\", "\\\\").replace('"', '\\"')
                     for line in text.splitlines())


def flat_source(s):
    p = s.cls
    index = {tag: i for i, tag in enumerate(s.order)}
    out = ["/* Flat record interface of the ZOHM schema \"%s\", generated at build time from" % p,
           " * its template by tools/zohm_generate.py: the schema's description and the",
           " * exported functions, each handing it to the one implementation. */", "",
           "#include <ZOHM/%s.h>" % s.ns, "",
           "int32_t zohm_%s_nullTarget = 0;" % p,
           "int32_t zohm_%s_buffersize = 1000000;" % p,
           "int32_t zohm_%s_stringsize = 1000000;" % p,
           "int32_t zohm_%s_headersize = 1000000;" % p,
           "char ZOHM_%s_DocumentString[] =" % p, c_string(s.text) + ";", ""]
    for tag in s.order:
        node = s.first[tag]
        element, _, _ = flat_names(s, tag)
        if node.stored():
            out.append("static const zohm_flat_attribute %s_attributes[] = {" % element[:-2])
            out += ["    {ZOHM_FLAT_%s, offsetof(%s, %s)}," % (FLAT_KINDS[v], element, n)
                    for n, v in node.stored()]
            out.append("};")
        if node.children:
            out.append("static const int %s_children[] = {%s};" % (
                element[:-2], ", ".join("%d /* %s */" % (index[c.tag], c.tag) for c in node.children)))
    out.append("static const int %s_ZOHM_children[] = {%s};" % (
        p, ", ".join("%d /* %s */" % (index[c.tag], c.tag) for c in s.root.children)))
    out += ["", "static const zohm_flat_tag %s_tags[] = {" % p]
    for tag in s.order:
        node = s.first[tag]
        element, listed, _ = flat_names(s, tag)
        name = element[:-2]
        first_child = ("offsetof(%s, %s)" % (element, flat_names(s, node.children[0].tag)[2])
                       if node.children else "sizeof(%s)" % element)
        out.append('    {"%s", %d, sizeof(%s), %s, %d, %s, %d, %s, %s},' % (
            tag, int(node.is_list()), element,
            "offsetof(%s, in)" % listed if node.is_list() else "0",
            len(node.stored()), name + "_attributes" if node.stored() else "NULL",
            len(node.children), name + "_children" if node.children else "NULL", first_child))
    out += ["};", "",
            "static const zohm_flat_schema %s_schema = {" % p,
            '    "%s", ZOHM_%s_DocumentString, %d, %s_tags, %d, %s_ZOHM_children, sizeof(%s_ZOHM_t),'
            % (p, p, len(s.order), p, len(s.root.children), p, p),
            "    &zohm_%s_nullTarget, &zohm_%s_buffersize, &zohm_%s_stringsize, &zohm_%s_headersize};"
            % (p, p, p, p), ""]
    for setting in ("buffersize", "stringsize", "headersize"):
        out.append("void set_%s_ZOHM_%s(int size) { zohm_%s_%s = size; }" % (p, setting, p, setting))
        out.append("int get_%s_ZOHM_%s(void) { return zohm_%s_%s; }" % (p, setting, p, setting))
    out += ["", "%s_ZOHM_t* make_%s_ZOHM(void) { return zohm_flat_make_record(&%s_schema); }" % (p, p, p)]
    for tag in s.order:
        element, listed, _ = flat_names(s, tag)
        if s.first[tag].is_list():
            out.append("%s* make_%s(int n) { return zohm_flat_make(&%s_schema, %d, n); }"
                       % (listed, listed[:-2], p, index[tag]))
        else:
            out.append("%s* make_%s(void) { return zohm_flat_make(&%s_schema, %d, -1); }"
                       % (element, element[:-2], p, index[tag]))
    out += ["",
            "%s_iostream_t* init_%s_ZOHM(char* filename) { return zohm_flat_init(&%s_schema, filename); }" % (p, p, p),
            "%s_iostream_t* open_%s_ZOHM(char* filename) { return zohm_flat_open(&%s_schema, filename); }" % (p, p, p),
            "%s_ZOHM_t* read_%s_ZOHM(%s_iostream_t* fp) { return zohm_flat_read(&%s_schema, fp); }" % (p, p, p, p),
            "int skip_%s_ZOHM(%s_iostream_t* fp, int nskip) { return zohm_flat_skip(&%s_schema, fp, nskip); }" % (p, p, p),
            "int flush_%s_ZOHM(%s_ZOHM_t* this1, %s_iostream_t* fp) {" % (p, p, p),
            "  return zohm_flat_flush(&%s_schema, this1, fp);" % p, "}",
            "void close_%s_ZOHM(%s_iostream_t* fp) { zohm_flat_close(fp); }" % (p, p), ""]
    return "\n".join(out)


def write_if_changed(path, text):
    if os.path.exists(path) and open(path).read() == text:
        return
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        schema = Schema(f.read())
    os.makedirs(sys.argv[2], exist_ok=True)
    write_if_changed(os.path.join(sys.argv[2], schema.ns + ".hpp"), header(schema))
    write_if_changed(os.path.join(sys.argv[2], schema.ns + ".cc"), source(schema))
    write_if_changed(os.path.join(sys.argv[2], schema.ns + ".h"), flat_header(schema))
    write_if_changed(os.path.join(sys.argv[2], schema.ns + ".c"), flat_source(schema))


if __name__ == "__main__":
    main()
