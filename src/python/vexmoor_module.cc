// Python module libvexmoor: a script builds and drives the same simulation as the program
// vexmoor, and inspects points of its geometry. The toolkit's types convert through the
// module G4toolkit, which the module imports first, so that a script may import either.
//
// Every class here is held by a plain pointer: an object made from a script is not owned by
// its script object. What a script hands to a run manager becomes the run manager's.

#include <Python.h>

#include <ZTGEOMETRY/DApplication.h>

#include <boost/python.hpp>
#include <boost/python/suite/indexing/map_indexing_suite.hpp>
#include <map>
#include <string>

#include "G4LogicalVolume.hh"
#include "G4Navigator.hh"
#include "G4SteppingVerbose.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"
#include "G4ios.hh"
#include "G4fixes/QuorlPointReport.hh"
#include "QuorlDetectorConstruction.hh"
#include "QuorlEventAction.hh"
#include "QuorlParallelWorld.hh"
#include "QuorlPhysicsList.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "QuorlRunAction.hh"
#include "QuorlSteppingAction.hh"
#include "QuorlSteppingVerbose.hh"
#include "QuorlUserOptions.hh"

namespace bp = boost::python;

namespace {

/// The application of a script: no command line reaches the framework.
class CB_DApplication : public DApplication {
 public:
  CB_DApplication() : DApplication(0, nullptr) {}
};

/// A parallel world whose `Construct` is the script class's method of that name. Once
/// registered with a detector construction, which keeps its worlds for good, the world keeps
/// its script object alive too: the toolkit calls `Construct` long after a script may have
/// dropped its last reference.
class CB_G4VUserParallelWorld : public G4VUserParallelWorld,
                                public bp::wrapper<G4VUserParallelWorld> {
 public:
  explicit CB_G4VUserParallelWorld(G4String name) : G4VUserParallelWorld(name) {}
  CB_G4VUserParallelWorld(const CB_G4VUserParallelWorld&) = delete;
  CB_G4VUserParallelWorld& operator=(const CB_G4VUserParallelWorld&) = delete;
  ~CB_G4VUserParallelWorld() override {
    if (fScriptObject != nullptr && Py_IsInitialized()) Py_DECREF(fScriptObject);
  }
  void Construct() override { this->get_override("Construct")(); }

  void KeepScriptObject() {
    if (fScriptObject != nullptr) return;
    fScriptObject = bp::detail::wrapper_base_::get_owner(*this);
    Py_XINCREF(fScriptObject);
  }

 private:
  PyObject* fScriptObject = nullptr;
};

/// Navigator of geometry world `world` (0 the mass world), or null outside 0..worlds-1.
G4Navigator* GetNavigator(int world) {
  G4TransportationManager* transport = G4TransportationManager::GetTransportationManager();
  if (world < 0 || world >= int(transport->GetNoWorlds())) return nullptr;
  return transport->GetNavigator(*(transport->GetWorldsIterator() + world));
}

bool GetGlobalExitNormal(int world, G4ThreeVector* point, G4ThreeVector* norm) {
  G4Navigator* navigator = GetNavigator(world);
  if (navigator == nullptr) return false;
  G4bool valid = false;
  *norm = navigator->GetGlobalExitNormal(*point, &valid);
  return valid;
}

/// Prints the report of the point (x, y, z), given in cm, that the viewer gives of a pick.
void pickPoint3D(double x_cm, double y_cm, double z_cm) {
  constexpr double kMillimetresPerCm = 10;
  G4cout << QuorlPointReport(G4ThreeVector(kMillimetresPerCm * x_cm, kMillimetresPerCm * y_cm,
                                            kMillimetresPerCm * z_cm))
         << std::flush;
}

template <class Map>
void RegisterCardMap(const char* name, const char* map_type) {
  const std::string doc = std::string(map_type) + " as a python indexable object";
  bp::class_<Map>(name, doc.c_str()).def(bp::map_indexing_suite<Map>());
}

using Cards = QuorlUserOptions;
int (Cards::*const kFindText)(const char*, std::map<int, std::string>&) const = &Cards::Find;
int (Cards::*const kFindDouble)(const char*, std::map<int, double>&) const = &Cards::Find;
int (Cards::*const kFindInt)(const char*, std::map<int, int>&) const = &Cards::Find;

int ReadControl_in(Cards& cards, const std::string& file) {
  return cards.ReadControl_in(file.c_str());
}

/// The toolkit base's registration, as a script calls it on the detector construction.
void RegisterParallelWorld(QuorlDetectorConstruction& detector, G4VUserParallelWorld* world) {
  detector.RegisterParallelWorld(world);
  if (auto* scripted = dynamic_cast<CB_G4VUserParallelWorld*>(world)) scripted->KeepScriptObject();
}

int ConstructParallelGeometries(QuorlDetectorConstruction& detector) {
  return detector.ConstructParallelGeometries();
}

}  // namespace

BOOST_PYTHON_MODULE(libvexmoor) {
  // The toolkit's module registers the conversions of the toolkit types used below.
  bp::import("G4toolkit");
  bp::class_<CB_DApplication, CB_DApplication*, boost::noncopyable>(
      "DApplication",
      "singleton class holding configuration data for current run, part of the standard mota "
      "framework",
      bp::init<>())
      .def("Init", &CB_DApplication::Init);

  bp::enum_<jerror_t>("jerror_t")
      .value("NOERROR", NOERROR)
      .value("UNKNOWN_ERROR", UNKNOWN_ERROR)
      .value("MAX_EVENT_PROCESSORS_EXCEEDED", MAX_EVENT_PROCESSORS_EXCEEDED)
      .value("ERROR_OPENING_EVENT_SOURCE", ERROR_OPENING_EVENT_SOURCE)
      .value("ERROR_CLOSING_EVENT_SOURCE", ERROR_CLOSING_EVENT_SOURCE)
      .value("NO_MORE_EVENTS_IN_SOURCE", NO_MORE_EVENTS_IN_SOURCE)
      .value("NO_MORE_EVENT_SOURCES", NO_MORE_EVENT_SOURCES)
      .value("EVENT_NOT_IN_MEMORY", EVENT_NOT_IN_MEMORY)
      .value("EVENT_SOURCE_NOT_OPEN", EVENT_SOURCE_NOT_OPEN)
      .value("OBJECT_NOT_AVAILABLE", OBJECT_NOT_AVAILABLE)
      .value("DEVENT_OBJECT_DOES_NOT_EXIST", DEVENT_OBJECT_DOES_NOT_EXIST)
      .value("MEMORY_ALLOCATION_ERROR", MEMORY_ALLOCATION_ERROR)
      .value("RESOURCE_UNAVAILABLE", RESOURCE_UNAVAILABLE)
      .value("VALUE_OUT_OF_RANGE", VALUE_OUT_OF_RANGE)
      .value("INFINITE_RECURSION", INFINITE_RECURSION)
      .value("UNRECOVERABLE_ERROR", UNRECOVERABLE_ERROR)
      .value("FILTER_EVENT_OUT", FILTER_EVENT_OUT);

  RegisterCardMap<std::map<int, std::string>>("QuorlUserOptions_string_map",
                                              "std::map<int, std::string>");
  RegisterCardMap<std::map<int, double>>("QuorlUserOptions_double_map", "std::map<int, double>");
  RegisterCardMap<std::map<int, int>>("QuorlUserOptions_int_map", "std::map<int, int>");

  bp::class_<Cards, Cards*, boost::noncopyable>(
      "QuorlUserOptions", "general class for fetching and holding user-defined run parameters",
      bp::init<>())
      .def("ReadControl_in", &ReadControl_in)
      .def("GetInstance", &Cards::GetInstance,
           bp::return_value_policy<bp::reference_existing_object>())
      .staticmethod("GetInstance")
      .def("Find", kFindText)
      .def("Find", kFindDouble)
      .def("Find", kFindInt);

  bp::class_<QuorlDetectorConstruction, QuorlDetectorConstruction*,
             bp::bases<G4VUserDetectorConstruction>, boost::noncopyable>(
      "QuorlDetectorConstruction", "sets up the Quorl detector geometry and fields for simulation",
      bp::init<>())
      .def(bp::init<G4String>())
      .def("Construct", &QuorlDetectorConstruction::Construct,
           bp::return_value_policy<bp::reference_existing_object>())
      .def("SetUniformField", &QuorlDetectorConstruction::SetUniformField)
      .def("SetMaxStep", &QuorlDetectorConstruction::SetMaxStep)
      .def("GetParallelWorldCount", &QuorlDetectorConstruction::GetParallelWorldCount)
      .def("GetParallelWorldName", &QuorlDetectorConstruction::GetParallelWorldName)
      .def("GetParallelWorldVolume", &QuorlDetectorConstruction::GetParallelWorldVolume,
           bp::return_value_policy<bp::reference_existing_object>())
      .def("RegisterParallelWorld", &RegisterParallelWorld)
      .def("ConstructParallelGeometries", &ConstructParallelGeometries);

  bp::class_<CB_G4VUserParallelWorld, CB_G4VUserParallelWorld*, boost::noncopyable>(
      "G4VUserParallelWorld", "base class for user implementations of parallel geometries",
      bp::init<G4String>())
      .def("GetName", &G4VUserParallelWorld::GetName)
      .def("Construct", bp::pure_virtual(&G4VUserParallelWorld::Construct));

  bp::class_<QuorlParallelWorld, QuorlParallelWorld*, bp::bases<G4VUserParallelWorld>,
             boost::noncopyable>("QuorlParallelWorld",
                                 "Quorl implementation of parallel mass geometry",
                                 bp::init<G4String, G4LogicalVolume*>())
      .def("Construct", &QuorlParallelWorld::Construct);

  bp::class_<QuorlPhysicsList, QuorlPhysicsList*, bp::bases<G4VUserPhysicsList>,
             boost::noncopyable>("QuorlPhysicsList", "a custom physics list for Quorl simulation",
                                 bp::init<QuorlDetectorConstruction*>());

  bp::class_<QuorlPrimaryGeneratorAction, QuorlPrimaryGeneratorAction*,
             bp::bases<G4VUserPrimaryGeneratorAction>, boost::noncopyable>(
      "QuorlPrimaryGeneratorAction", "the generator of interaction events to be simulated",
      bp::init<>());

  bp::class_<QuorlEventAction, QuorlEventAction*, bp::bases<G4UserEventAction>, boost::noncopyable>(
      "QuorlEventAction", "encapsulates actions to take at start and end of each event",
      bp::init<>());
  bp::class_<QuorlRunAction, QuorlRunAction*, bp::bases<G4UserRunAction>, boost::noncopyable>(
      "QuorlRunAction", "encapsulates actions to take at start and end of each run", bp::init<>());
  bp::class_<QuorlSteppingAction, QuorlSteppingAction*, bp::bases<G4UserSteppingAction>,
             boost::noncopyable>("QuorlSteppingAction",
                                 "encapsulates actions to take at start and end of each step",
                                 bp::init<>());

  bp::class_<G4SteppingVerbose, G4SteppingVerbose*, bp::bases<G4VSteppingVerbose>,
             boost::noncopyable>("G4SteppingVerbose",
                                 "Geant4 standard stepping action class with verbose output",
                                 bp::init<>());
  bp::class_<QuorlSteppingVerbose, QuorlSteppingVerbose*, bp::bases<G4SteppingVerbose>,
             boost::noncopyable>(
      "QuorlSteppingVerbose",
      "encapsulates actions to take at start and end of each step (verbose)", bp::init<>());

  bp::def("pickPoint3D", &pickPoint3D);
  bp::def("GetNavigator", &GetNavigator, bp::return_value_policy<bp::reference_existing_object>());
  bp::def("GetGlobalExitNormal", &GetGlobalExitNormal);
}
