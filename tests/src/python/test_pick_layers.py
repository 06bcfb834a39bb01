"""Point reports on a two-layer description (two_layers.xml, named by MOTA_GEOMETRY_URL): a
magnet box with a 5 kG uniform field inside an air holder, and a water box beside them."""

import unittest

import G4toolkit
import libvexmoor
from stdout_capture import stdout_of


class TwoLayerReports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.application = libvexmoor.DApplication()
        cls.application.Init()
        detector = libvexmoor.QuorlDetectorConstruction()
        for layer in range(1, detector.GetParallelWorldCount() + 1):
            detector.RegisterParallelWorld(libvexmoor.QuorlParallelWorld(
                detector.GetParallelWorldName(layer), detector.GetParallelWorldVolume(layer)))
        cls.run_manager = G4toolkit.G4RunManager()
        cls.run_manager.SetUserInitialization(detector)
        cls.run_manager.SetUserInitialization(libvexmoor.QuorlPhysicsList(detector))
        cls.run_manager.Initialize()

    def test_reports(self):
        cases = [
            ((-20, 0, 0), "(-20,0,0) found in MAGR::1 copy 1 of MAGR::1 with \n"
                          "   complete path: /World:0/HOLR::1:1/MAGR::1:1\n"
                          "   layer 0 material: Aluminum\n"
                          "   magnetic field (Tesla): 0,0,0.5\n"),
            ((0, 0, 0), "(0,0,0) found in HOLR::1 copy 1 of HOLR::1 with \n"
                        "   complete path: /World:0/HOLR::1:1\n"
                        "   layer 0 material: Air\n"
                        "   magnetic field: null\n"),
            ((0, 152.5, -2.25), "(0,152.5,-2.25) found in GHSR copy 1 of GHSR with \n"
                              "   complete path: /World:0/GHSR:1\n"
                              "   layer 0 material: Water\n"
                              "   magnetic field: null\n"),
            ((0, 0, 1000), ""),
        ]
        for point, expected in cases:
            with self.subTest(point=point):
                self.assertEqual(stdout_of(libvexmoor.pickPoint3D, *point), expected)


if __name__ == "__main__":
    unittest.main()
