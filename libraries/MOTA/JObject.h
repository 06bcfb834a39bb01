#ifndef MOTA_JOBJECT_H
#define MOTA_JOBJECT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mota {

class JFactory_base;

using oid_t = uint64_t;

/// The class-name boilerplate of a data class: `static_className()` and the
/// virtual `className()`, both giving the class's name. One line in the class:
///   class DExampleHit : public mota::JObject { public: MOTA_CLASS_NAME(DExampleHit) ... };
#define MOTA_CLASS_NAME(T)                 \
  static const char* static_className() {  \
    return #T;                             \
  }                                        \
  const char* className() const override { \
    return static_className();             \
  }

/// A set of object addresses for the walks over associations, which meet tens to hundreds of
/// objects: a sorted vector, one allocation as it grows rather than one an element. Only
/// membership is asked of it, so no result depends on its order.
class JObjectAddressSet {
 public:
  /// Adds `obj`; true when it was not yet a member.
  bool insert(const void* obj) {
    const auto at = std::lower_bound(members_.begin(), members_.end(), obj);
    if (at != members_.end() && *at == obj) return false;
    members_.insert(at, obj);
    return true;
  }
  size_t count(const void* obj) const {
    return std::binary_search(members_.begin(), members_.end(), obj) ? 1 : 0;
  }

 private:
  std::vector<const void*> members_;
};

/// Objects collected by an association walk: each once, in the order found.
template <class T>
class JObjectsFound {
 public:
  /// Appends `obj` unless it is already listed; true when it was appended.
  bool insert(const T* obj) {
    if (!members_.insert(obj)) return false;
    ordered_.push_back(obj);
    return true;
  }
  bool contains(const T* obj) const { return members_.count(obj) != 0; }
  const std::vector<const T*>& ordered() const { return ordered_; }

 private:
  std::vector<const T*> ordered_;
  JObjectAddressSet members_;
};

/// Base of every data object.
///
/// An object refers to the objects it was made from through its associated
/// objects, which it never owns. Associations are kept, and every look-up
/// answers, in the order in which they were added, so that results never
/// depend on where objects happen to lie in memory. Each association records
/// the class name its object reported when it was added.
///
/// Objects handed to `AddAssociatedObjectAutoDelete` are owned and deleted with
/// this object. A copy keeps the identifier, the associations and the log of
/// its original, but owns nothing: the original still deletes what it owns.
class JObject {
 public:
  /// One association: the object and the class name it reported when added (the static
  /// text that `className` returns, which lives as long as the program).
  struct Association {
    const JObject* object;
    const char* class_name;
  };
  using Row = std::vector<std::pair<std::string, std::string>>;

  /// The identifier is formed from the object's own address; a creator may overwrite `id`.
  JObject() : id(reinterpret_cast<oid_t>(this)) {}
  explicit JObject(oid_t identifier) : id(identifier) {}
  JObject(const JObject& other);
  JObject& operator=(const JObject& other);
  virtual ~JObject();

  static const char* static_className() { return "JObject"; }
  virtual const char* className() const { return static_className(); }

  /// Appends this object's printable columns to `row`. The base writes one
  /// column "JObject" with the identifier in hexadecimal.
  virtual void toStrings(Row& row) const;

  /// Records `obj` (not null) under its class name. Adding it again keeps one
  /// entry, in its first place, with the name written again.
  void AddAssociatedObject(const JObject* obj);
  /// As AddAssociatedObject (unless `add_to_associated` is false), and takes
  /// `obj` over: it is deleted with this object or by ClearAssociatedObjects.
  void AddAssociatedObjectAutoDelete(JObject* obj, bool add_to_associated = true);
  /// Forgets `obj`; when this object owned it, it is deleted.
  void RemoveAssociatedObject(const JObject* obj);
  /// Forgets every association and deletes the owned objects.
  void ClearAssociatedObjects();
  bool IsAssociated(const JObject* obj) const { return FindAssociation(obj) != kNotFound; }
  const std::vector<Association>& GetAssociatedObjects() const { return associated_; }

  /// Every object of type T with the recorded class name `classname` (T's own
  /// when empty) reachable through associations, down to `max_depth` levels
  /// (1: direct associations only), each once, in the order of a depth-first
  /// walk that takes each object's associations in insertion order. `objs` is emptied first.
  template <class T>
  void Get(std::vector<const T*>& objs, std::string classname = "", int max_depth = 1000000) const;

  /// The walk behind Get: marks this object visited, lowers `max_depth` on
  /// entry and restores it on exit, lists each association of type T whose
  /// recorded name is `classname`, and descends into each association not yet
  /// visited while `max_depth` is above 0.
  template <class T>
  void GetAssociatedAncestors(std::unordered_set<const JObject*>& already_checked, int& max_depth,
                              JObjectsFound<T>& objs_found, const std::string& classname) const {
    WalkAncestors<T>(already_checked, max_depth, objs_found, classname);
  }

  /// The direct associations whose dynamic type is T, in insertion order. `objs` is emptied first.
  template <class T>
  void GetT(std::vector<const T*>& objs) const;

  /// The first direct association recorded as `classname` (T's own when
  /// empty) whose dynamic type is T; null when there is none.
  template <class T>
  void GetSingle(const T*& obj, std::string classname = "") const;

  /// The first direct association whose dynamic type is T, by type alone; null when none.
  template <class T>
  void GetSingleT(const T*& obj) const;

  /// Appends the column (`name`, `value` printed with the printf `format`, at
  /// most 255 characters). With `append_types` set, `name` is followed by a
  /// type suffix (":int:", ":uint:", ":long:", ":ulong:", ":short:",
  /// ":ushort:", ":float:", ":double:", ":string:") and the value in full, or
  /// by ":unknown:" and the formatted text for any other type.
  template <class T>
  void AddString(Row& row, const char* name, const char* format, const T& value) const;

  void AddLog(std::string line) { messagelog.push_back(std::move(line)); }
  const std::vector<std::string>& GetLog() const { return messagelog; }

  oid_t id;
  bool append_types = false;
  /// The factory that holds the object; set when the framework hands it out.
  JFactory_base* factory = nullptr;

 protected:
  std::vector<std::string> messagelog;

 private:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);
  // Above this many associations a hash index answers "already associated?".
  static constexpr size_t kIndexThreshold = 16;
  static constexpr size_t kFirstCapacity = 4;

  /// The walk of GetAssociatedAncestors over any set of the objects visited.
  template <class T, class Visited>
  void WalkAncestors(Visited& already_checked, int& max_depth, JObjectsFound<T>& objs_found,
                     const std::string& classname) const;
  size_t FindAssociation(const JObject* obj) const;
  void RebuildIndex();
  template <class T>
  static const std::string& NameOr(const std::string& classname);

  std::vector<Association> associated_;
  std::unique_ptr<std::unordered_set<const JObject*>> index_;
  std::vector<std::unique_ptr<JObject>> auto_delete_;
};

template <class T>
const std::string& JObject::NameOr(const std::string& classname) {
  static const std::string own_name = T::static_className();
  return classname.empty() ? own_name : classname;
}

template <class T>
void JObject::Get(std::vector<const T*>& objs, std::string classname, int max_depth) const {
  JObjectAddressSet already_checked;
  JObjectsFound<T> found;
  WalkAncestors<T>(already_checked, max_depth, found, NameOr<T>(classname));
  objs = found.ordered();
}

template <class T, class Visited>
void JObject::WalkAncestors(Visited& already_checked, int& max_depth, JObjectsFound<T>& objs_found,
                            const std::string& classname) const {
  already_checked.insert(this);
  --max_depth;
  for (const Association& assoc : associated_) {
    if (assoc.class_name == classname) {
      if (const T* obj = dynamic_cast<const T*>(assoc.object)) objs_found.insert(obj);
    }
    if (max_depth > 0 && already_checked.count(assoc.object) == 0) {
      assoc.object->WalkAncestors<T>(already_checked, max_depth, objs_found, classname);
    }
  }
  ++max_depth;
}

template <class T>
void JObject::GetT(std::vector<const T*>& objs) const {
  objs.clear();
  for (const Association& assoc : associated_) {
    if (const T* obj = dynamic_cast<const T*>(assoc.object)) objs.push_back(obj);
  }
}

template <class T>
void JObject::GetSingle(const T*& obj, std::string classname) const {
  obj = nullptr;
  const std::string& wanted = NameOr<T>(classname);
  for (const Association& assoc : associated_) {
    if (assoc.class_name != wanted) continue;
    if (const T* candidate = dynamic_cast<const T*>(assoc.object)) {
      obj = candidate;
      return;
    }
  }
}

template <class T>
void JObject::GetSingleT(const T*& obj) const {
  obj = nullptr;
  for (const Association& assoc : associated_) {
    if (const T* candidate = dynamic_cast<const T*>(assoc.object)) {
      obj = candidate;
      return;
    }
  }
}

namespace detail {

template <class T>
constexpr const char* TypeSuffix() {
  if constexpr (std::is_same_v<T, int>)
    return ":int:";
  else if constexpr (std::is_same_v<T, unsigned int>)
    return ":uint:";
  else if constexpr (std::is_same_v<T, long>)
    return ":long:";
  else if constexpr (std::is_same_v<T, unsigned long>)
    return ":ulong:";
  else if constexpr (std::is_same_v<T, short>)
    return ":short:";
  else if constexpr (std::is_same_v<T, unsigned short>)
    return ":ushort:";
  else if constexpr (std::is_same_v<T, float>)
    return ":float:";
  else if constexpr (std::is_same_v<T, double>)
    return ":double:";
  else if constexpr (std::is_same_v<T, std::string> || std::is_convertible_v<const T&, const char*>)
    return ":string:";
  else
    return nullptr;
}

// A value in full, for the type-suffixed column names: integers exactly,
// floating-point values to the digits that read back the same number.
std::string PlainValue(int value);
std::string PlainValue(unsigned int value);
std::string PlainValue(long value);
std::string PlainValue(unsigned long value);
std::string PlainValue(short value);
std::string PlainValue(unsigned short value);
std::string PlainValue(float value);
std::string PlainValue(double value);
std::string PlainValue(const std::string& value);
std::string PlainValue(const char* value);

// The value as printf receives it: text as a C string, everything else as is.
template <class T>
auto PrintfArgument(const T& value) {
  if constexpr (std::is_same_v<T, std::string>)
    return value.c_str();
  else
    return value;
}

}  // namespace detail

template <class T>
void JObject::AddString(Row& row, const char* name, const char* format, const T& value) const {
  char text[256];
  std::snprintf(text, sizeof(text), format, detail::PrintfArgument(value));
  std::string column = name;
  if (append_types) {
    if constexpr (detail::TypeSuffix<T>() != nullptr) {
      column += detail::TypeSuffix<T>();
      column += detail::PlainValue(value);
    } else {
      column += ":unknown:";
      column += text;
    }
  }
  row.emplace_back(std::move(column), text);
}

}  // namespace mota

#endif
