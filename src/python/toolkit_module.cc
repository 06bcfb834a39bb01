// Python module G4toolkit: the transport layer's run manager, command manager, geometry types
// and user base classes, as the simulation module's arguments and results need them.
//
// Text converts both ways between G4String and Python's str. Volumes, materials and navigators
// are the toolkit's own objects, seen by scripts without being owned: their stores keep them.
// User objects handed to a run manager become its own and end with it.

#include <Python.h>

#include <boost/python.hpp>
#include <sstream>
#include <string>

#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4RunManager.hh"
#include "G4String.hh"
#include "G4ThreeVector.hh"
#include "G4TransportationManager.hh"
#include "G4UImanager.hh"
#include "G4UserEventAction.hh"
#include "G4UserRunAction.hh"
#include "G4UserSteppingAction.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSteppingVerbose.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"

namespace bp = boost::python;

namespace {

struct G4StringToPython {
  static PyObject* convert(const G4String& text) {
    return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
  }
};

/// A Python str as a G4String argument.
struct G4StringFromPython {
  G4StringFromPython() {
    bp::converter::registry::push_back(&convertible, &construct, bp::type_id<G4String>());
  }
  static void* convertible(PyObject* object) { return PyUnicode_Check(object) ? object : nullptr; }
  static void construct(PyObject* object, bp::converter::rvalue_from_python_stage1_data* data) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (utf8 == nullptr) bp::throw_error_already_set();
    void* storage =
        reinterpret_cast<bp::converter::rvalue_from_python_storage<G4String>*>(data)->storage.bytes;
    new (storage) G4String(utf8, std::size_t(size));
    data->convertible = storage;
  }
};

std::string ThreeVectorRepr(const G4ThreeVector& v) {
  std::ostringstream text;
  text << "G4ThreeVector(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
  return text.str();
}

using RunManager = G4RunManager;
void (RunManager::*const kSetDetector)(G4VUserDetectorConstruction*) =
    &RunManager::SetUserInitialization;
void (RunManager::*const kSetPhysics)(G4VUserPhysicsList*) = &RunManager::SetUserInitialization;
void (RunManager::*const kSetGenerator)(G4VUserPrimaryGeneratorAction*) =
    &RunManager::SetUserAction;
void (RunManager::*const kSetRunAction)(G4UserRunAction*) = &RunManager::SetUserAction;
void (RunManager::*const kSetEventAction)(G4UserEventAction*) = &RunManager::SetUserAction;
void (RunManager::*const kSetSteppingAction)(G4UserSteppingAction*) = &RunManager::SetUserAction;

void BeamOn(RunManager& manager, G4int events) {
  manager.BeamOn(events);
}

/// The mass world, as the tracking navigator holds it once the run manager has initialised.
G4VPhysicalVolume* WorldVolume(RunManager&) {
  return G4TransportationManager::GetTransportationManager()
      ->GetNavigatorForTracking()
      ->GetWorldVolume();
}

G4int ApplyCommand(G4UImanager& manager, const G4String& command) {
  return manager.ApplyCommand(command);
}

}  // namespace

BOOST_PYTHON_MODULE(G4toolkit) {
  bp::to_python_converter<G4String, G4StringToPython>();
  G4StringFromPython();

  bp::class_<G4ThreeVector>("G4ThreeVector", "three-vector in the toolkit's internal units (mm)",
                            bp::init<double, double, double>())
      .def(bp::init<>())
      .def("x", &G4ThreeVector::x)
      .def("y", &G4ThreeVector::y)
      .def("z", &G4ThreeVector::z)
      .def("mag", &G4ThreeVector::mag)
      .def("__repr__", &ThreeVectorRepr);

  bp::class_<G4Material, G4Material*, boost::noncopyable>("G4Material", bp::no_init)
      .def("GetName", &G4Material::GetName, bp::return_value_policy<bp::copy_const_reference>());
  bp::class_<G4LogicalVolume, G4LogicalVolume*, boost::noncopyable>("G4LogicalVolume", bp::no_init)
      .def("GetName", &G4LogicalVolume::GetName,
           bp::return_value_policy<bp::copy_const_reference>())
      .def("GetNoDaughters", &G4LogicalVolume::GetNoDaughters)
      .def("GetDaughter", &G4LogicalVolume::GetDaughter,
           bp::return_value_policy<bp::reference_existing_object>())
      .def("GetMaterial", &G4LogicalVolume::GetMaterial,
           bp::return_value_policy<bp::reference_existing_object>());
  bp::class_<G4VPhysicalVolume, G4VPhysicalVolume*, boost::noncopyable>("G4VPhysicalVolume",
                                                                        bp::no_init)
      .def("GetName", &G4VPhysicalVolume::GetName,
           bp::return_value_policy<bp::copy_const_reference>())
      .def("GetCopyNo", &G4VPhysicalVolume::GetCopyNo)
      .def("GetLogicalVolume", &G4VPhysicalVolume::GetLogicalVolume,
           bp::return_value_policy<bp::reference_existing_object>());
  bp::class_<G4Navigator, G4Navigator*, boost::noncopyable>("G4Navigator", bp::no_init)
      .def("GetWorldVolume", &G4Navigator::GetWorldVolume,
           bp::return_value_policy<bp::reference_existing_object>());

  bp::class_<G4VUserDetectorConstruction, G4VUserDetectorConstruction*, boost::noncopyable>(
      "G4VUserDetectorConstruction", bp::no_init);
  bp::class_<G4VUserPhysicsList, G4VUserPhysicsList*, boost::noncopyable>("G4VUserPhysicsList",
                                                                          bp::no_init);
  bp::class_<G4VUserPrimaryGeneratorAction, G4VUserPrimaryGeneratorAction*, boost::noncopyable>(
      "G4VUserPrimaryGeneratorAction", bp::no_init);
  bp::class_<G4UserRunAction, G4UserRunAction*, boost::noncopyable>("G4UserRunAction", bp::no_init);
  bp::class_<G4UserEventAction, G4UserEventAction*, boost::noncopyable>("G4UserEventAction",
                                                                        bp::no_init);
  bp::class_<G4UserSteppingAction, G4UserSteppingAction*, boost::noncopyable>(
      "G4UserSteppingAction", bp::no_init);
  bp::class_<G4VSteppingVerbose, G4VSteppingVerbose*, boost::noncopyable>("G4VSteppingVerbose",
                                                                          bp::no_init)
      .def("SetInstance", &G4VSteppingVerbose::SetInstance)
      .staticmethod("SetInstance");

  bp::class_<RunManager, boost::noncopyable>("G4RunManager",
                                             "sequential run manager of the toolkit", bp::init<>())
      .def("SetUserInitialization", kSetDetector)
      .def("SetUserInitialization", kSetPhysics)
      .def("SetUserAction", kSetGenerator)
      .def("SetUserAction", kSetRunAction)
      .def("SetUserAction", kSetEventAction)
      .def("SetUserAction", kSetSteppingAction)
      .def("Initialize", &RunManager::Initialize)
      .def("BeamOn", &BeamOn)
      .def("SetVerboseLevel", &RunManager::SetVerboseLevel)
      .def("GetWorldVolume", &WorldVolume,
           bp::return_value_policy<bp::reference_existing_object>());

  bp::class_<G4UImanager, G4UImanager*, boost::noncopyable>("G4UImanager", bp::no_init)
      .def("GetUIpointer", &G4UImanager::GetUIpointer,
           bp::return_value_policy<bp::reference_existing_object>())
      .staticmethod("GetUIpointer")
      .def("ApplyCommand", &ApplyCommand);
}
