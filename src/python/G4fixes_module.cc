// Python module libG4fixes: loads the corrected toolkit classes into a script's process, and
// offers the visualisation manager that registers the drivers the layer has.

#include <Python.h>

#include <boost/python.hpp>

#include "G4VisExecutive.hh"
#include "G4ios.hh"

namespace bp = boost::python;

namespace {

/// Importing the module has loaded the corrected classes; this only says so when asked.
void G4fixes_init(int verbose) {
  if (verbose != 0) G4cout << "G4fixes_init - successfully loaded" << G4endl;
}

}  // namespace

BOOST_PYTHON_MODULE(libG4fixes) {
  bp::def("G4fixes_init", &G4fixes_init);
  bp::class_<G4VisExecutive, G4VisExecutive*, boost::noncopyable>(
      "G4VisExecutive",
      "wrapper around G4VisManager that automatically detects and registers visualization "
      "drivers supported by the G4 library build",
      bp::init<>())
      .def("Initialize", &G4VisManager::Initialize);
}
