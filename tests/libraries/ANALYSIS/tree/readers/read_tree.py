"""Prints, one per line as "name value", what a reaction tree written by the analysis holds, read
with uproot alone: the entry count, the fit chi-square and fitted beam energy of each entry, the
number of unused hypotheses with the first and last hypothesis type, and the match identifiers
and particle-content counts of the first entry."""
import sys

import uproot


def main(path, tree_name):
    tree = uproot.open(path)[tree_name]
    arrays = tree.arrays(
        ["ChiSq_KinFit", "NumUnused", "Unused__PID", "PiPlus__MatchID", "PiMinus__MatchID",
         "Thrown__MatchID", "NumPIDThrown_FinalState"],
        library="np")
    print("entries", tree.num_entries)
    for entry in range(tree.num_entries):
        print("ChiSq_KinFit[%d]" % entry, "%g" % arrays["ChiSq_KinFit"][entry])
    print("NumUnused[0]", int(arrays["NumUnused"][0]))
    print("Unused__PID[0].size", len(arrays["Unused__PID"][0]))
    print("Unused__PID[0][0]", int(arrays["Unused__PID"][0][0]))
    print("Unused__PID[0][-1]", int(arrays["Unused__PID"][0][-1]))
    print("PiPlus__MatchID[0]", int(arrays["PiPlus__MatchID"][0]))
    print("PiMinus__MatchID[0]", int(arrays["PiMinus__MatchID"][0]))
    print("Thrown__MatchID[0]", " ".join(str(int(v)) for v in arrays["Thrown__MatchID"][0]))
    print("NumPIDThrown_FinalState[0]", int(arrays["NumPIDThrown_FinalState"][0]))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
