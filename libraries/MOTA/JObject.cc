#include <MOTA/JObject.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cinttypes>

namespace mota {

JObject::JObject(const JObject& other)
    : id(other.id),
      append_types(other.append_types),
      factory(other.factory),
      messagelog(other.messagelog),
      associated_(other.associated_) {
  RebuildIndex();
}

JObject& JObject::operator=(const JObject& other) {
  if (this == &other) return *this;
  id = other.id;
  append_types = other.append_types;
  factory = other.factory;
  messagelog = other.messagelog;
  associated_ = other.associated_;
  RebuildIndex();
  // What this object owned stays owned (and alive) until it is destroyed: the
  // copied associations may still name it.
  return *this;
}

JObject::~JObject() = default;

void JObject::toStrings(Row& row) const {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%08" PRIx64, static_cast<uint64_t>(id));
  row.emplace_back("JObject", text);
}

size_t JObject::FindAssociation(const JObject* obj) const {
  if (index_ && index_->count(obj) == 0) return kNotFound;
  for (size_t i = 0; i < associated_.size(); ++i) {
    if (associated_[i].object == obj) return i;
  }
  return kNotFound;
}

void JObject::RebuildIndex() {
  if (associated_.size() <= kIndexThreshold) {
    index_.reset();
    return;
  }
  index_ = std::make_unique<std::unordered_set<const JObject*>>();
  for (const Association& assoc : associated_)
    index_->insert(assoc.object);
}

void JObject::AddAssociatedObject(const JObject* obj) {
  assert(obj != nullptr);
  const size_t found = FindAssociation(obj);
  if (found != kNotFound) {
    associated_[found].class_name = obj->className();
    return;
  }
  // Most objects come from one or two others: one allocation serves them.
  if (associated_.capacity() == 0) associated_.reserve(kFirstCapacity);
  associated_.push_back({obj, obj->className()});
  if (index_) {
    index_->insert(obj);
  } else if (associated_.size() > kIndexThreshold) {
    RebuildIndex();
  }
}

void JObject::AddAssociatedObjectAutoDelete(JObject* obj, bool add_to_associated) {
  assert(obj != nullptr);
  if (add_to_associated) AddAssociatedObject(obj);
  const bool owned =
      std::any_of(auto_delete_.begin(), auto_delete_.end(),
                  [obj](const std::unique_ptr<JObject>& p) { return p.get() == obj; });
  if (!owned) auto_delete_.emplace_back(obj);
}

void JObject::RemoveAssociatedObject(const JObject* obj) {
  const size_t found = FindAssociation(obj);
  if (found != kNotFound) {
    associated_.erase(associated_.begin() + static_cast<std::ptrdiff_t>(found));
    if (index_) index_->erase(obj);
  }
  auto_delete_.erase(
      std::remove_if(auto_delete_.begin(), auto_delete_.end(),
                     [obj](const std::unique_ptr<JObject>& p) { return p.get() == obj; }),
      auto_delete_.end());
}

void JObject::ClearAssociatedObjects() {
  associated_.clear();
  index_.reset();
  auto_delete_.clear();
}

namespace detail {

std::string PlainValue(int value) {
  return std::to_string(value);
}
std::string PlainValue(unsigned int value) {
  return std::to_string(value);
}
std::string PlainValue(long value) {
  return std::to_string(value);
}
std::string PlainValue(unsigned long value) {
  return std::to_string(value);
}
std::string PlainValue(short value) {
  return std::to_string(value);
}
std::string PlainValue(unsigned short value) {
  return std::to_string(value);
}
std::string PlainValue(const std::string& value) {
  return value;
}
std::string PlainValue(const char* value) {
  return value ? value : "";
}

std::string PlainValue(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, result.ptr);
}

std::string PlainValue(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, result.ptr);
}

}  // namespace detail

}  // namespace mota
