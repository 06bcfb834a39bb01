#!/usr/bin/env python3
"""Builds the simulation from a script, runs particle-gun events through the detector and
reports what lies at a few points: the volume path, geometry layer, material and field.

Run in a folder that holds the card file control.in (examples/simulation/control.in fires
the particle gun); the detector comes from MOTA_GEOMETRY_URL or the build's default:

    PYTHONPATH=build/lib/python python3 examples/scripting/simulate_and_pick.py [events]
"""

import sys

import G4toolkit
import libvexmoor

# Points to report, cm: the target centre and a point on the beam line downstream of it.
PICKS_CM = [(0.0, 0.0, 65.0), (0.0, 0.0, 0.0)]


def build(run_manager):
    """The same objects as the program vexmoor hands its run manager."""
    application = libvexmoor.DApplication()
    application.Init()
    cards = libvexmoor.QuorlUserOptions()
    if cards.ReadControl_in("control.in") == 0:
        sys.exit("simulate_and_pick - no usable card file control.in here")
    G4toolkit.G4VSteppingVerbose.SetInstance(libvexmoor.QuorlSteppingVerbose())
    detector = libvexmoor.QuorlDetectorConstruction()
    for layer in range(1, detector.GetParallelWorldCount() + 1):
        detector.RegisterParallelWorld(libvexmoor.QuorlParallelWorld(
            detector.GetParallelWorldName(layer), detector.GetParallelWorldVolume(layer)))
    run_manager.SetUserInitialization(detector)
    run_manager.SetUserInitialization(libvexmoor.QuorlPhysicsList(detector))
    run_manager.SetUserAction(libvexmoor.QuorlRunAction())
    run_manager.SetUserAction(libvexmoor.QuorlEventAction())
    run_manager.SetUserAction(libvexmoor.QuorlSteppingAction())
    run_manager.SetUserAction(libvexmoor.QuorlPrimaryGeneratorAction())
    run_manager.Initialize()
    return application


def main():
    events = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    run_manager = G4toolkit.G4RunManager()
    application = build(run_manager)
    commands = G4toolkit.G4UImanager.GetUIpointer()
    if commands.ApplyCommand("/run/beamOn %d" % events) != 0:
        sys.exit("simulate_and_pick - the run could not be started")
    for point in PICKS_CM:
        libvexmoor.pickPoint3D(*point)
    sys.stdout.flush()
    del application


if __name__ == "__main__":
    main()
