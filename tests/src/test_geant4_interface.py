"""The check of what Geant4 11 lacks: each use that broke the build on a real Geant4 is found,
in a small tree of the simulation's layout, and the code that replaced it is not."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import check_geant4_interface  # noqa: E402

# (file, text that Geant4 11 rejects, the text that replaced it). A const parallel world's name
# is no text to find: the layer's declaration, checked below, makes the compiler reject it.
CASES = [
    ("tests/src/test_Field.cc",
     "auto* f = dynamic_cast<QuorlMappedMagField*>(manager->GetDetectorField());",
     "auto* f = dynamic_cast<const QuorlMappedMagField*>(manager->GetDetectorField());"),
    ("src/Options.cc", '#include "G4Threading.hh"\nvoid f() { G4AutoLock lock(fMutex); }',
     '#include "G4AutoLock.hh"\nvoid f() { G4AutoLock lock(fMutex); }'),
    ("src/Generator.cc", "const double t = G4MTRandGaussQ::shoot();",
     "const double t = G4RandGauss::shoot();"),
    ("src/python/module.cc", '#include "G4OpenGLViewerPickMap.hh"',
     '#include "G4fixes/QuorlPointReport.hh"'),
    ("src/python/toolkit.cc", '.def("GetWorldVolume", &RunManager::GetWorldVolume)',
     '.def("GetWorldVolume", &WorldVolume)'),
    ("src/Vis.cc", '#include "G4Scale3D.hh"', '#include "G4VisManager.hh"'),
    ("benchmarks/sim/Bench.cc", "G4Field* field = manager->GetDetectorField();",
     "const G4Field* field = manager->GetDetectorField();"),
]

LAYER_HEADERS = [
    ("G4VUserParallelWorld.hh", "  const G4String& GetName() const { return fWorldName; }",
     "  G4String GetName() { return fWorldName; }"),
    ("G4FieldManager.hh", "  G4Field* GetDetectorField() { return fDetectorField; }",
     "  const G4Field* GetDetectorField() const { return fDetectorField; }"),
]


def findings_in(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text + "\n")
        return list(check_geant4_interface.findings(root))


class Geant4Interface(unittest.TestCase):
    def test_each_use_is_found_and_its_replacement_is_not(self):
        for name, rejected, accepted in CASES:
            with self.subTest(rejected=rejected):
                found = findings_in({name: rejected})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(name + ":"), found)
                self.assertEqual(findings_in({name: accepted}), [])

    def test_the_layer_offering_what_geant4_lacks_is_found(self):
        for header, offered, kept in LAYER_HEADERS:
            with self.subTest(offered=offered):
                name = "src/toolkit/include/" + header
                self.assertEqual(len(findings_in({name: offered})), 1)
                self.assertEqual(findings_in({name: kept}), [])

    def test_the_layer_itself_may_use_its_own_classes(self):
        self.assertEqual(findings_in({"src/toolkit/G4Navigator.cc": "G4MTRandFlat x;"}), [])


if __name__ == "__main__":
    unittest.main()
