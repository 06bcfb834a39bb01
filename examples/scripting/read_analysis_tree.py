#!/usr/bin/env python3
"""Reads an analysis tree with uproot alone, as docs/analysis-tree.md describes: the entries in
a fixed order, a particle's true type through its MatchID, four-vectors of single and
TClonesArray branches, and the particle names and maps through tree_metadata.

    python3 read_analysis_tree.py tree_omega.root omega_Tree
"""
import subprocess
import sys

import awkward as ak
import numpy as np
import uproot

path, name = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "omega_Tree"
tree = uproot.open(path)[name]


def four_vectors(branch):
    """A TClonesArray of TLorentzVector as a record array of x, y, z, t per entry and element."""
    entries = tree[branch].array(library="np")
    return ak.Array([[{"x": v.member("fP").member("fX"), "y": v.member("fP").member("fY"),
                       "z": v.member("fP").member("fZ"), "t": v.member("fE")} for v in entry]
                     for entry in entries])


def one_four_vector(branch):
    """A TLorentzVector branch as arrays of x, y, z, t, one element per entry."""
    v = tree[branch].array()
    return {"x": v.fP.fX, "y": v.fP.fY, "z": v.fP.fZ, "t": v.fE}


def metadata(path, name):
    """The tree's particle names and maps, as printed by tree_metadata: {map: {key: value}}."""
    lines = subprocess.run(["tree_metadata", path, name], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    maps = {}
    for line in lines:
        parts = line.split(" ", 2)
        if parts[0] == "ParticleNameList":
            maps["ParticleNameList"] = line.split()[1:]
        elif len(parts) == 3:
            maps.setdefault(parts[0], {})[parts[1]] = parts[2]
    return maps


# A fixed order of the entries, whatever the threads did.
run, event = tree["RunNumber"].array(library="np"), tree["EventNumber"].array(library="np")
order = np.lexsort((np.arange(len(run)), event, run))

# The true type of each detected pi+, through its MatchID into the thrown arrays.
match = tree["PiPlus__MatchID"].array()[order]
thrown_pid = tree["Thrown__PID"].array()[order]
matched = match >= 0
true_pid = thrown_pid[matched][ak.singletons(match[matched])]
print("pi+ matched to a generated pi+: %d of %d" % (ak.sum(ak.flatten(true_pid) == 211),
                                                    len(match)))

# Measured and fitted four-momenta of the pi+.
p4 = one_four_vector("PiPlus__P4_Measured")
print("pi+ momentum, first entry: %.3f GeV/c" % np.hypot(np.hypot(p4["x"][0], p4["y"][0]),
                                                         p4["z"][0]))

# The generated four-momenta: a TClonesArray per entry.
thrown_p4 = four_vectors("Thrown__P4_Thrown")
print("generated particles per entry:", ak.num(thrown_p4)[:5].tolist())

names = metadata(path, name)
print("particles:", " ".join(names["ParticleNameList"]))
print("decays:", names.get("DecayProductMap", {}))
