// The raw-data source's answer to a factory's request: the event's first
// request decodes it, emulates, links, hands every object to the factory of its
// type and runs the channel translation table.
#include <DAQ/DLinkAssociations.h>
#include <DAQ/DTARNEmulation.h>
#include <DAQ/DTranslationTableInterface.h>
#include <DAQ/Df125Config.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df250Config.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/JEventSource_TARN.h>
#include <DAQ/TARNDebug.h>
#include <MOTA/JFactory_base.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Keyed by class name; looked up by any string without making one (every lookup of an event's
// bookkeeping would otherwise allocate a key).
using ObjectsByType = std::map<std::string, std::vector<mota::JObject*>, std::less<>>;

/// The list of class `name`, made empty where the event has none.
std::vector<mota::JObject*>& ListOf(ObjectsByType& by_type, std::string_view name) {
  auto found = by_type.find(name);
  if (found == by_type.end())
    found = by_type.emplace(std::string(name), std::vector<mota::JObject*>()).first;
  return found->second;
}

template <class T>
std::vector<T*> Typed(const std::vector<mota::JObject*>& objects) {
  std::vector<T*> typed;
  CopyContainerElementsWithCast(objects, typed);
  return typed;
}

/// Pulse time, pedestal and integral of one channel and pulse, linked to each other.
template <class PI, class PT, class PP>
void LinkPulses(const std::vector<mota::JObject*>& integrals,
                const std::vector<mota::JObject*>& times,
                const std::vector<mota::JObject*>& pedestals) {
  auto pi = Typed<PI>(integrals);
  auto pt = Typed<PT>(times);
  auto pp = Typed<PP>(pedestals);
  LinkAssociationsWithPulseNumber(pt, pi);
  LinkAssociationsWithPulseNumber(pp, pi);
  LinkAssociationsWithPulseNumber(pp, pt);
}

template <class T>
bool AnyEmulated(const std::vector<mota::JObject*>& objects) {
  for (const mota::JObject* obj : objects) {
    if (static_cast<const T*>(obj)->emulated) return true;
  }
  return false;
}

/// Each hit gets the configuration objects of its crate whose slot mask holds its slot.
void LinkConfigurations(const std::vector<DDAQConfig*>& configs,
                        const std::vector<DDAQAddress*>& hits) {
  if (configs.empty()) return;
  std::unordered_map<uint32_t, std::vector<const DDAQConfig*>> by_crate;
  for (const DDAQConfig* config : configs)
    by_crate[config->rocid].push_back(config);
  for (DDAQAddress* hit : hits) {
    const auto crate = by_crate.find(hit->rocid);
    if (crate == by_crate.end() || hit->slot > 31) continue;
    for (const DDAQConfig* config : crate->second) {
      if ((config->slot_mask >> hit->slot) & 1u) hit->AddAssociatedObject(config);
    }
  }
}

/// The integral takes its pedestal from its pedestal object and its sample
/// counts from its module's configuration, where the module reported them.
template <class PI, class Config, class PP>
void CompleteIntegrals(const std::vector<mota::JObject*>& integrals) {
  for (mota::JObject* obj : integrals) {
    auto* pi = static_cast<PI*>(obj);
    const Config* config = nullptr;
    const PP* pedestal = nullptr;
    GetSingleAssociations(*pi, config, pedestal);
    if (pedestal != nullptr) {
      pi->pedestal = pedestal->pedestal;
      if (!pedestal->emulated && config != nullptr && DDAQConfig::IsReported(config->NPED)) {
        pi->nsamples_pedestal = config->NPED;
      }
    }
    if (!pi->emulated && config != nullptr && DDAQConfig::IsReported(config->NSA_NSB)) {
      pi->nsamples_integral = config->NSA_NSB;
    }
  }
}

/// Sorts objects into the lists of their class names. Objects of a few classes
/// come interleaved: the lists of the classes met are kept by the address of the
/// class's name, so that a name is looked up in the map once per class.
template <class T>
void GroupByClass(const std::vector<T*>& objects, ObjectsByType& by_type) {
  std::vector<std::pair<const char*, std::vector<mota::JObject*>*>> seen;
  for (T* obj : objects) {
    const char* name = obj->className();
    std::vector<mota::JObject*>* list = nullptr;
    for (const auto& entry : seen) {
      if (entry.first == name) {
        list = entry.second;
        break;
      }
    }
    if (!list) {
      list = &ListOf(by_type, name);
      seen.emplace_back(name, list);
    }
    list->push_back(obj);
  }
}

template <class Generating>
void HandOver(mota::JEventLoop* loop, ObjectsByType& by_type,
              std::vector<std::unique_ptr<mota::JObject>>& retired, Generating&& generating) {
  for (auto& [name, objects] : by_type) {
    mota::JFactory_base* fac = loop->GetFactory(name, "", false);
    if (fac == nullptr) continue;
    if (generating(name) && !fac->GetCheckSourceFirst()) {
      // The factory makes these itself; the decoded ones live until the event
      // is released, so that links to them stay valid.
      for (mota::JObject* obj : objects)
        retired.emplace_back(obj);
      continue;
    }
    fac->CopyTo(objects);
  }
}

/// Deletes the objects of `lists` that the event does not hold: those an emulator made before
/// the data contradicted itself, which no list of the event owns yet. Nothing the event keeps
/// stays linked to them.
void DeleteUnheld(const std::vector<DDAQAddress*>& held,
                  std::initializer_list<std::vector<mota::JObject*>*> lists) {
  const std::unordered_set<const mota::JObject*> owned(held.begin(), held.end());
  std::vector<mota::JObject*> unheld;
  for (std::vector<mota::JObject*>* list : lists) {
    for (mota::JObject* obj : *list) {
      if (!owned.count(obj)) unheld.push_back(obj);
    }
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&owned](mota::JObject* obj) { return !owned.count(obj); }),
                list->end());
  }
  for (mota::JObject* obj : unheld) {
    for (DDAQAddress* kept : held)
      kept->RemoveAssociatedObject(obj);
    delete obj;
  }
}

}  // namespace

void JEventSource_TARN::AddSourceObjectsToCallStack(mota::JEventLoop* loop,
                                                    const std::string& className) {
  if (!loop->record_call_stack) return;  // the loop would drop the record
  mota::JEventLoop::call_stack_t cs;
  cs.caller_name = "<ignore>";
  cs.callee_name = className;
  cs.data_source = mota::JEventLoop::DATA_FROM_SOURCE;
  loop->AddToCallStack(cs);
}

void JEventSource_TARN::AddEmulatedObjectsToCallStack(mota::JEventLoop* loop, std::string caller,
                                                      std::string callee) {
  if (!loop->record_call_stack) return;
  mota::JEventLoop::call_stack_t cs;
  cs.caller_name = caller;
  cs.callee_name = std::move(callee);
  cs.data_source = mota::JEventLoop::DATA_FROM_SOURCE;
  loop->AddToCallStack(cs);
  cs.caller_name = "<ignore>";
  cs.callee_name = std::move(caller);
  cs.data_source = mota::JEventLoop::DATA_FROM_FACTORY;
  loop->AddToCallStack(cs);
}

/// One pair of call-stack records for each pulse type of a family that holds
/// emulated objects, shown as made from the family's raw windows.
template <class PI, class PT, class PP>
void JEventSource_TARN::RecordEmulated(mota::JEventLoop* loop, ObjectsByType& hits,
                                       const std::string& family) {
  if (!loop->record_call_stack) return;  // the loop would drop the records
  const std::string window = family + "WindowRawData";
  if (ListOf(hits, window).empty()) return;
  if (AnyEmulated<PI>(ListOf(hits, PI::static_className())))
    AddEmulatedObjectsToCallStack(loop, PI::static_className(), window);
  if (AnyEmulated<PT>(ListOf(hits, PT::static_className())))
    AddEmulatedObjectsToCallStack(loop, PT::static_className(), window);
  if (AnyEmulated<PP>(ListOf(hits, PP::static_className())))
    AddEmulatedObjectsToCallStack(loop, PP::static_className(), window);
}

jerror_t JEventSource_TARN::GetObjects(mota::JEvent& event, mota::JFactory_base* factory) {
  if (VERBOSE > 2) {
    tarnout << "  GetObjects() called for &event = " << std::hex << &event << std::dec << std::endl;
  }
  auto* objs = static_cast<ObjList*>(event.GetRef());
  if (objs == nullptr) return RESOURCE_UNAVAILABLE;
  if (!objs->own_objects) return OBJECT_NOT_AVAILABLE;
  mota::JEventLoop* loop = event.GetJEventLoop();

  // The table's run set-up may restrict the crates to decode: it comes first.
  std::vector<const DTranslationTableInterface*> translationTables;
  if (auto* table_factory = dynamic_cast<DTranslationTableFactoryInterface*>(
          loop->GetFactory("DTranslationTable", "", true))) {
    translationTables = table_factory->GetTranslationTables();
  }
  if (!objs->tarnbuff_parsed) ParseOrReport(objs);
  const std::string dataClassName = factory ? factory->GetDataClassName() : "N/A";

  ObjectsByType hit_objs_by_type, config_objs_by_type, misc_objs_by_type;
  GroupByClass(objs->hit_objs, hit_objs_by_type);
  GroupByClass(objs->config_objs, config_objs_by_type);
  GroupByClass(objs->misc_objs, misc_objs_by_type);
  if (loop->record_call_stack) {
    for (const auto& entry : hit_objs_by_type)
      AddSourceObjectsToCallStack(loop, entry.first);
  }

  auto& f250_wrd = ListOf(hit_objs_by_type, "Df250WindowRawData");
  auto& f250_pt = ListOf(hit_objs_by_type, "Df250PulseTime");
  auto& f250_pp = ListOf(hit_objs_by_type, "Df250PulsePedestal");
  auto& f250_pi = ListOf(hit_objs_by_type, "Df250PulseIntegral");
  auto& f125_wrd = ListOf(hit_objs_by_type, "Df125WindowRawData");
  auto& f125_pt = ListOf(hit_objs_by_type, "Df125PulseTime");
  auto& f125_pp = ListOf(hit_objs_by_type, "Df125PulsePedestal");
  auto& f125_pi = ListOf(hit_objs_by_type, "Df125PulseIntegral");

  // Firmware objects that an emulator replaces leave the event's hit list with it.
  try {
    if (F250_PT_EMULATION_MODE != kEmulationNone || F250_PP_EMULATION_MODE != kEmulationNone) {
      emulation_->EmulateDf250PulseTime(f250_wrd, f250_pt, f250_pp, &objs->hit_objs);
    }
    if (F125_PT_EMULATION_MODE != kEmulationNone || F125_PP_EMULATION_MODE != kEmulationNone) {
      emulation_->EmulateDf125PulseTime(f125_wrd, f125_pt, f125_pp, &objs->hit_objs);
    }
    if (F250_PI_EMULATION_MODE != kEmulationNone) {
      emulation_->EmulateDf250PulseIntegral(f250_wrd, f250_pi, &objs->hit_objs);
    }
    if (F125_PI_EMULATION_MODE != kEmulationNone) {
      emulation_->EmulateDf125PulseIntegral(f125_wrd, f125_pi, f125_pt, &objs->hit_objs);
    }
  } catch (const DTARNContradiction& e) {
    DeleteUnheld(objs->hit_objs, {&f250_pt, &f250_pp, &f250_pi, &f125_pt, &f125_pp, &f125_pi});
    throw mota::JException("Damaged raw data in " + Where(objs->block) + ": " + e.what());
  } catch (...) {
    DeleteUnheld(objs->hit_objs, {&f250_pt, &f250_pp, &f250_pi, &f125_pt, &f125_pp, &f125_pi});
    throw;
  }

  LinkPulses<Df250PulseIntegral, Df250PulseTime, Df250PulsePedestal>(f250_pi, f250_pt, f250_pp);
  LinkPulses<Df125PulseIntegral, Df125PulseTime, Df125PulsePedestal>(f125_pi, f125_pt, f125_pp);

  RecordEmulated<Df250PulseIntegral, Df250PulseTime, Df250PulsePedestal>(loop, hit_objs_by_type,
                                                                         "Df250");
  RecordEmulated<Df125PulseIntegral, Df125PulseTime, Df125PulsePedestal>(loop, hit_objs_by_type,
                                                                         "Df125");
  if (loop->record_call_stack) {
    for (const std::string& name : event_source_data_types) {
      if (hit_objs_by_type.count(name) == 0) AddSourceObjectsToCallStack(loop, name);
    }
  }

  LinkConfigurations(objs->config_objs, objs->hit_objs);
  CompleteIntegrals<Df250PulseIntegral, Df250Config, Df250PulsePedestal>(f250_pi);
  CompleteIntegrals<Df125PulseIntegral, Df125Config, Df125PulsePedestal>(f125_pi);

  // The factory-preference list: every supplied type but the slow-controls values.
  const auto generating = [this](std::string_view name) {
    return generated_types.count(name) != 0;
  };
  HandOver(loop, config_objs_by_type, objs->retired_objs, generating);
  HandOver(loop, hit_objs_by_type, objs->retired_objs, generating);
  HandOver(loop, misc_objs_by_type, objs->retired_objs, generating);
  objs->own_objects = false;

  jerror_t result = OBJECT_NOT_AVAILABLE;
  const bool untagged = factory != nullptr && factory->TagText().empty();
  if (untagged && event_source_data_types.count(dataClassName) != 0) result = NOERROR;

  for (const std::string& name : event_source_data_types) {
    mota::JFactory_base* fac = loop->GetFactory(name, "", true);
    if (fac == nullptr) continue;
    if (generating(fac->GetDataClassName()) && !fac->GetCheckSourceFirst()) {
      fac->Reset();
    } else {
      fac->Set_evnt_called();
    }
  }

  for (const DTranslationTableInterface* table : translationTables) {
    table->ApplyTranslationTable(loop);
    if (table->IsSuppliedType(dataClassName) && untagged) result = NOERROR;
  }
  if (VERBOSE > 2) tarnout << "  Leaving GetObjects()" << std::endl;
  return result;
}
