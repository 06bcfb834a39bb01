"""The corrected classes' module: its load message only when asked, and the vis manager."""

import unittest

import libG4fixes
from stdout_capture import stdout_of


class CorrectedClassesModule(unittest.TestCase):
    def test_init_message_only_when_verbose(self):
        self.assertEqual(stdout_of(libG4fixes.G4fixes_init, 1),
                         "G4fixes_init - successfully loaded\n")
        self.assertEqual(stdout_of(libG4fixes.G4fixes_init, 0), "")

    def test_vis_executive_initialises(self):
        vis = libG4fixes.G4VisExecutive()
        vis.Initialize()
        self.assertIn("registers visualization drivers", libG4fixes.G4VisExecutive.__doc__)


if __name__ == "__main__":
    unittest.main()
