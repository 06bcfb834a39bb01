#ifndef DAQ_DTARNOBJLIST_H
#define DAQ_DTARNOBJLIST_H

#include <DAQ/DDAQAddress.h>
#include <DAQ/DDAQConfig.h>
#include <MOTA/JObject.h>
#include <TARN/tarnDOMTree.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

/// One event's record in the raw-data source: its numbers, the objects
/// decoded for it, and, for an event read from the file, its raw words and bank tree.
///
/// While `own_objects` is set the record owns the objects its three lists point
/// to and deletes them with itself; whoever takes them over (the factories)
/// clears the flag, and merging moves the pointers out, leaving the lists
/// empty. The raw words belong to the source's buffer pool, not to the record.
struct DTARNObjList {
  DTARNObjList() = default;
  DTARNObjList(const DTARNObjList&) = delete;
  DTARNObjList& operator=(const DTARNObjList&) = delete;
  ~DTARNObjList() {
    if (!own_objects) return;
    for (DDAQAddress* obj : hit_objs)
      delete obj;
    for (DDAQConfig* obj : config_objs)
      delete obj;
    for (mota::JObject* obj : misc_objs)
      delete obj;
  }

  int32_t run_number = 0;
  uint64_t event_number = 0;
  uint64_t block = 0;  ///< the file block the record's words came from, counted from 1
  bool own_objects = true;
  std::vector<DDAQAddress*> hit_objs;
  std::vector<DDAQConfig*> config_objs;
  std::vector<mota::JObject*> misc_objs;
  bool tarnbuff_parsed = false;
  uint32_t* tarnbuff = nullptr;  ///< the raw event, from the buffer pool
  uint32_t tarnbuff_size = 0;    ///< bytes, (word 0 + 1) * 4
  std::unique_ptr<tarn::tarnDOMTree> DOMTree;
  /// Decoded objects that no factory took (their factory makes its own), kept
  /// until the event is released because other objects may be linked to them.
  std::vector<std::unique_ptr<mota::JObject>> retired_objs;
};

/// The records of one block's triggers, in trigger order.
using DTARNObjLists = std::list<std::unique_ptr<DTARNObjList>>;

#endif
