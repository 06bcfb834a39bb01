#ifndef MOTA_JFACTORY_BASE_H
#define MOTA_JFACTORY_BASE_H

#include <MOTA/JEventProcessor.h>
#include <MOTA/JObject.h>

#include <string>
#include <utility>
#include <vector>

namespace mota {

/// The type-free face of a factory: what the event loop and the application
/// need of every factory without knowing its data type. See JFactory<T>.
class JFactory_base : public JEventProcessor {
 public:
  enum JFactory_Flags_t {
    JFACTORY_NULL = 0,
    /// The objects, and the mark that they were made, survive the per-event reset.
    PERSISTANT = 1,
    /// The objects are meant for output processors (set on every new factory).
    WRITE_TO_OUTPUT = 2,
    /// The factory never deletes its objects: neither at the reset nor when destroyed.
    NOT_OBJECT_OWNER = 4
  };
  using Row = JObject::Row;

  /// The event's objects as untyped pointers, producing them when needed.
  virtual const std::vector<void*>& Get() = 0;
  /// The number of objects of the event, requesting them first when they are
  /// not made yet or when `force_call_to_get` is set.
  virtual int GetNrows(bool force_call_to_get = false) = 0;
  /// Before each event: nothing for a PERSISTANT factory, else HardReset.
  virtual jerror_t Reset() = 0;
  /// Deletes the objects (unless NOT_OBJECT_OWNER), empties the list, clears the made mark.
  virtual jerror_t HardReset() = 0;
  virtual const char* GetDataClassName() = 0;
  virtual size_t GetDataClassSize() = 0;
  /// One printable row per object; rows without columns are left out. Returns the object count.
  virtual int toStrings(std::vector<Row>& rows, bool append_types = false) const = 0;
  /// The tag, "" for the default tag. A factory is found by data class name and this text.
  virtual const char* Tag() { return ""; }
  /// The tag as text, "" also when an overriding Tag answers null.
  std::string TagText() {
    const char* tag = Tag();
    return tag ? tag : "";
  }
  virtual const JObject* GetByID(oid_t id) = 0;
  /// Takes the objects an event source hands over: marks the factory made for
  /// this event, deletes the objects it owned that `data` does not hold again,
  /// and keeps, in order, each non-null element of its data type. It owns them from then on.
  virtual jerror_t CopyTo(std::vector<JObject*>& data) = 0;

  /// True unless `use_factory` is set: the event source is asked before the factory runs.
  bool GetCheckSourceFirst() const { return use_factory == 0; }
  /// A PERSISTANT factory keeps its objects for the life of its loop; one that
  /// opts in here is emptied at a change of run, so that it is made again
  /// (erun, brun and evnt) for the new run.
  void SetRebuildOnNewRun(bool rebuild = true) { rebuild_on_new_run = rebuild; }

  void SetFactoryFlag(JFactory_Flags_t flag) { flags |= flag; }
  void ClearFactoryFlag(JFactory_Flags_t flag) { flags &= ~static_cast<unsigned>(flag); }
  bool TestFactoryFlag(JFactory_Flags_t flag) const { return (flags & flag) != 0; }
  void Set_evnt_called() { evnt_called = 1; }
  int Get_evnt_called() const { return evnt_called; }
  JEventLoop* GetEventLoop() const { return eventLoop; }

  JEventLoop* eventLoop = nullptr;
  unsigned flags = WRITE_TO_OUTPUT;
  int debug_level = 0;
  /// Set while the factory produces; a request that finds it set is an infinite recursion.
  int busy = 0;
  unsigned Ncalls_to_Get = 0;
  unsigned Ncalls_to_evnt = 0;
  /// Set: the factory always makes its objects itself; the event source is never asked.
  int use_factory = 0;
  bool rebuild_on_new_run = false;
};

}  // namespace mota

#endif
