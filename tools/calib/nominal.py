"""Shared writer of the nominal calibration tables. Each detector's script in this folder,
run as `<script> <calibration folder>`, writes the values of a perfectly calibrated detector
(unit gains, zero time offsets, good channels); measured constants replace them per run."""
import os
import sys


def write(folder, name, comment, header, rows):
    """Writes one table: a comment line, the header line and one line per row."""
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("# %s (nominal; tools/calib/%s).\n" % (comment, os.path.basename(sys.argv[0])))
        out.write(header + "\n")
        for row in rows:
            out.write(" ".join(str(v) for v in row) + "\n")


def write_lists(folder, lists):
    """Writes per-channel lists of one column: (table, channels, column, value, meaning)."""
    for name, channels, column, value, comment in lists:
        write(folder, name, comment[0].upper() + comment[1:], "%columns " + column,
              [(value,)] * channels)


def output_folder():
    if len(sys.argv) != 2:
        sys.exit("usage: %s <calibration folder>" % os.path.basename(sys.argv[0]))
    return sys.argv[1]
