#!/usr/bin/env python3
"""Checks that the simulation keeps to what Geant4 11 offers.

The simulation is written against Geant4's interface and built, where no Geant4 is found, on our
transport layer (src/toolkit). The layer must not offer what Geant4 11 lacks, and the simulation
must not use it: a use that only the layer accepts breaks the build on a real Geant4. Two
tables below say what Geant4 11 lacks; this program reports every line of the layer's headers
that offers an entry of the first and every line of the simulation's code that uses one of
either.

    check_geant4_interface.py [source folder]

Prints one line per finding, "file:line: what", and exits 1 when there is any.
"""

import pathlib
import re
import sys

# What the layer's headers must not declare, as Geant4 11 does not: (header, pattern, reason).
NOT_OFFERED = [
    ("G4VUserParallelWorld.hh", r"GetName\(\)\s*const",
     "G4VUserParallelWorld::GetName() is not const in Geant4"),
    ("G4FieldManager.hh", r"^\s*G4Field\s*\*\s*GetDetectorField\(\)",
     "Geant4 has only the const G4FieldManager::GetDetectorField()"),
    ("G4Threading.hh", r"\bG4AutoLock\b", "Geant4 defines G4AutoLock in G4AutoLock.hh"),
    ("Randomize.hh", r"\bG4MTRand\w*", "Geant4 11 has no G4MTRand classes"),
    ("G4RunManager.hh", r"^\s*(public:)?.*\bGetWorldVolume\s*\(",
     "G4RunManager has no GetWorldVolume()"),
]

# What the simulation's code must not use: (pattern, reason).
NOT_USED = [
    (r'#include\s+"(G4BoundingSphereScene|G4MagInt_Driver|G4OpenGL2PSAction|'
     r'G4PhysicalVolumeSearchScene|G4Scale3D|G4VisCommandsMessenger|G4OpenGLViewerPickMap|'
     r'RevolvedShape|SolidGeometry)\.hh"',
     "a header of the transport layer that Geant4 11 does not have"),
    (r"\bG4MTRand\w*", "Geant4 11 has no G4MTRand classes: use G4RandGauss or G4RandFlat"),
    (r"\b(G4GetThreadEngine|G4SetThreadEngine|G4SwapThreadEngine)\b",
     "an engine function of the transport layer only"),
    (r"\b(RelocateAlongPath|DistanceToInWithin|DistanceToOutWithin)\b",
     "a navigation or solid function of the transport layer only"),
    (r"(RunManager\w*(\(\))?\s*(->|\.)\s*GetWorldVolume\s*\(|RunManager::GetWorldVolume\b)",
     "G4RunManager has no GetWorldVolume(): ask the tracking navigator"),
    (r"\b(dynamic|static)_cast<\s*(?!const\b)[\w:]+\s*\*\s*>\s*\([^()]*GetDetectorField\(\)",
     "GetDetectorField() gives a const field in Geant4"),
    (r"(^|[;{(,]\s*)(?!const\b)(G4Field|G4MagneticField|G4ElectroMagneticField)\s*\*\s*\w+\s*="
     r"[^;]*GetDetectorField\(\)",
     "GetDetectorField() gives a const field in Geant4"),
]

LOCK_USE = re.compile(r"\bG4AutoLock\b")
LOCK_HEADER = re.compile(r'#include\s+"G4AutoLock\.hh"')


def simulation_files(root):
    """The simulation's own sources and tests, built over the layer and over Geant4 alike."""
    layer_only = ("src/toolkit/", "src/G4fixes/", "tests/src/toolkit/", "tests/src/G4fixes/",
                  "tests/src/viewer/")
    for folder in ("src", "tests/src", "benchmarks/sim"):
        for path in sorted((root / folder).rglob("*")):
            relative = path.relative_to(root).as_posix()
            if path.suffix not in (".cc", ".hh", ".h") or relative.startswith(layer_only):
                continue
            yield path
    # The point report is written for both.
    yield root / "src/G4fixes/QuorlPointReport.hh"


def findings(root):
    root = pathlib.Path(root)
    for header, pattern, reason in NOT_OFFERED:
        path = root / "src/toolkit/include" / header
        if not path.exists():
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if re.search(pattern, line):
                yield "%s:%d: the layer offers what Geant4 11 lacks: %s" % (
                    path.relative_to(root), number, reason)
    for path in simulation_files(root):
        if not path.exists():
            continue
        text = path.read_text()
        lines = text.splitlines()
        for number, line in enumerate(lines, 1):
            code = line.split("//", 1)[0]
            for pattern, reason in NOT_USED:
                if re.search(pattern, code):
                    yield "%s:%d: %s" % (path.relative_to(root), number, reason)
        if LOCK_USE.search(text) and not LOCK_HEADER.search(text):
            number = next(n for n, line in enumerate(lines, 1) if LOCK_USE.search(line))
            yield "%s:%d: G4AutoLock is used without including G4AutoLock.hh" % (
                path.relative_to(root), number)


def main(argv):
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    found = list(findings(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
