"""The simulation module: a script builds the detector, runs events and inspects points.

Runs in a folder that holds the particle-gun card file control.in.
"""

import subprocess
import sys
import unittest

import G4toolkit
import libvexmoor
from stdout_capture import stdout_of


class ScriptWorld(libvexmoor.G4VUserParallelWorld):
    built = 0

    def Construct(self):
        ScriptWorld.built += 1


class ModuleImport(unittest.TestCase):
    def test_imports_on_its_own(self):
        # The toolkit's conversions come with the module: a script need not import them first.
        subprocess.run([sys.executable, "-c", "import libvexmoor"], check=True)


class SimulationModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.application = libvexmoor.DApplication()
        assert cls.application.Init() == libvexmoor.jerror_t.NOERROR
        cls.cards = libvexmoor.QuorlUserOptions()
        assert cls.cards.ReadControl_in("control.in") != 0
        detector = libvexmoor.QuorlDetectorConstruction()
        cls.layers = detector.GetParallelWorldCount()
        for layer in range(1, cls.layers + 1):
            detector.RegisterParallelWorld(libvexmoor.QuorlParallelWorld(
                detector.GetParallelWorldName(layer), detector.GetParallelWorldVolume(layer)))
        detector.RegisterParallelWorld(ScriptWorld("script world"))
        cls.run_manager = G4toolkit.G4RunManager()
        cls.run_manager.SetUserInitialization(detector)
        cls.run_manager.SetUserInitialization(libvexmoor.QuorlPhysicsList(detector))
        cls.run_manager.SetUserAction(libvexmoor.QuorlPrimaryGeneratorAction())
        cls.run_manager.SetUserAction(libvexmoor.QuorlEventAction())
        cls.run_manager.Initialize()
        cls.run_output = stdout_of(cls.run_manager.BeamOn, 2)

    def test_events_run(self):
        self.assertIn(">>> Event 2", self.run_output)

    def test_script_world_built_by_toolkit(self):
        self.assertEqual(ScriptWorld.built, 1)
        self.assertEqual(ScriptWorld("w").GetName(), "w")

    def test_parallel_world_without_construct_raises(self):
        bare = libvexmoor.G4VUserParallelWorld("bare")
        with self.assertRaises(Exception):
            bare.Construct()

    def test_cards_fill_maps(self):
        self.assertIs(libvexmoor.QuorlUserOptions.GetInstance().__class__,
                      libvexmoor.QuorlUserOptions)
        run = libvexmoor.QuorlUserOptions_int_map()
        self.assertEqual(self.cards.Find("RUNNO", run), 1)
        self.assertEqual(run[1], 30000)
        kine = libvexmoor.QuorlUserOptions_double_map()
        self.assertEqual(self.cards.Find("kine", kine), 1)
        self.assertEqual([kine[i] for i in (1, 2)], [108, 1.0])

    def test_navigators_by_world(self):
        worlds = 1 + self.layers  # the script world built no volume of its own
        self.assertIsNotNone(libvexmoor.GetNavigator(0))
        self.assertIsNotNone(libvexmoor.GetNavigator(worlds - 1))
        norm = G4toolkit.G4ThreeVector(1, 2, 3)
        for world in (worlds, -1):
            self.assertIsNone(libvexmoor.GetNavigator(world))
            self.assertFalse(libvexmoor.GetGlobalExitNormal(world, G4toolkit.G4ThreeVector(),
                                                            norm))
            self.assertEqual((norm.x(), norm.y(), norm.z()), (1, 2, 3))

    def test_pick_reports_highest_layer_with_material(self):
        # (point cm, volume, end of path, layer, material, field line's start, Bz range in T):
        # the hydrogen target (z = 65 cm) and the forward chambers lie in the upper layer;
        # the central chamber's straws only in the mass world, inside the ~2 T solenoid. The
        # target stands in the bore, where the solenoid's map gives 1.81 T; the bore around
        # the target's mount, upstream, is the solenoid's air, where the map gives 0.83 T.
        upper = self.layers
        cases = [
            ((0, 0, 65), "LIH2", "/TARG:1/TGTV:1/LIH2:1", upper, "LiqHydrogen",
             "   magnetic field (Tesla): ", (1.78, 1.84)),
            ((0, 0, 300), "FDC3", "/FDC3:4", upper, "FDchamberGas",
             "   magnetic field (Tesla): ", (1.5, 2.3)),
            ((50, 0, 100), "STRA", "/STRM:905/STRA:1", 0, "CDchamberGas",
             "   magnetic field (Tesla): ", (1.5, 2.3)),
            ((20, 0, -40), "LASS::1", "/HALL::1:1/LASS::1:1", 0, "Air",
             "   magnetic field (Tesla): ", (0.80, 0.86)),
        ]
        for point, volume, path_end, layer, material, field_start, bz_range in cases:
            with self.subTest(point=point):
                text = stdout_of(libvexmoor.pickPoint3D, *point)
                lines = text.splitlines()
                self.assertEqual(len(lines), 4, text)
                where = "(%g,%g,%g)" % point
                self.assertEqual(lines[0],
                                 "%s found in %s copy %s of %s with " %
                                 (where, volume, path_end.rsplit(":", 1)[1], volume))
                self.assertTrue(lines[1].startswith("   complete path: /"))
                self.assertTrue(lines[1].endswith(path_end), lines[1])
                self.assertEqual(lines[2], "   layer %d material: %s" % (layer, material))
                self.assertTrue(lines[3].startswith(field_start), lines[3])
                if bz_range:
                    bz = float(lines[3].rsplit(",", 1)[1])
                    self.assertTrue(bz_range[0] < bz < bz_range[1], lines[3])

    def test_pick_outside_every_world_is_silent(self):
        self.assertEqual(stdout_of(libvexmoor.pickPoint3D, 0, 0, 1e7), "")

    def test_error_codes(self):
        self.assertEqual(int(libvexmoor.jerror_t.UNKNOWN_ERROR), -1000)
        self.assertEqual(int(libvexmoor.jerror_t.FILTER_EVENT_OUT), -985)

    def test_arguments_that_do_not_convert_raise(self):
        with self.assertRaises(TypeError):
            libvexmoor.pickPoint3D("0", 0, 0)
        with self.assertRaises(TypeError):
            libvexmoor.QuorlPhysicsList(self.cards)


if __name__ == "__main__":
    unittest.main()
