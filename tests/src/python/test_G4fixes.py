"""The corrected classes' module: its load message only when asked, and the vis manager."""

import os
import sys
import tempfile
import unittest

import libG4fixes


def stdout_of(call):
    sys.stdout.flush()
    with tempfile.TemporaryFile(mode="w+") as capture:
        saved = os.dup(1)
        os.dup2(capture.fileno(), 1)
        try:
            call()
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        capture.seek(0)
        return capture.read()


class CorrectedClassesModule(unittest.TestCase):
    def test_init_message_only_when_verbose(self):
        self.assertEqual(stdout_of(lambda: libG4fixes.G4fixes_init(1)),
                         "G4fixes_init - successfully loaded\n")
        self.assertEqual(stdout_of(lambda: libG4fixes.G4fixes_init(0)), "")

    def test_vis_executive_initialises(self):
        vis = libG4fixes.G4VisExecutive()
        vis.Initialize()
        self.assertIn("registers visualization drivers", libG4fixes.G4VisExecutive.__doc__)


if __name__ == "__main__":
    unittest.main()
