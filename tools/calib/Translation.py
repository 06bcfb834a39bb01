#!/usr/bin/env python3
"""Nominal channel translation table: every detector channel on a crate, slot and channel of the
readout, written as the XML document of the calibration entry Translation/DAQ2detector.

Each detector has crates of its own; a crate holds slots 3 to 10 and 13 to 20 (11 and 12 carry
the crate's switch and timing cards). Channels per slot: 16 for the 250 MHz flash ADC, 72 for
the 125 MHz flash ADC, 32 for the high-resolution F1 TDC (f1tdcv2) and the CAEN 1290 TDC, 48
for the low-resolution F1 TDC (f1tdcv3). Crate 51, slot 17, channel 8 is kept free for the
trigger reference signal that the TDC conversion reads there."""
import math
import os
import sys

from nominal import output_folder

PAYLOAD_SLOTS = list(range(3, 11)) + list(range(13, 21))
CHANNELS_PER_SLOT = {"FADC250": 16, "FADC125": 72, "F1TDCV2": 32, "F1TDCV3": 48, "VX1290A": 32}

CDC_RING_STRAWS = [42, 42, 54, 54, 66, 66, 80, 80, 93, 93, 106, 106, 123, 123, 135, 135,
                   146, 146, 158, 158, 170, 170, 182, 182, 197, 197, 209, 209]
FCAL_SIZE, FCAL_BLOCK_CM, FCAL_RADIUS_CM = 59, 4.0, 120.0
FCAL_INNER_CM = 1.01 * math.sqrt(2.0) * FCAL_BLOCK_CM * (3 - 1) / 2
TAGM_COLUMNS, TAGM_SINGLE_FIBRE_COLUMNS, TAGM_ROWS = 102, (9, 27, 81, 99), 5


def bcal(tdc):
    layers = 3 if tdc else 4
    for module in range(1, 49):
        for layer in range(1, layers + 1):
            for sector in range(1, 5):
                for end in ("U", "D"):
                    yield dict(detector="BCAL", module=module, layer=layer, sector=sector, end=end)


def cdc():
    for ring, straws in enumerate(CDC_RING_STRAWS, start=1):
        for straw in range(1, straws + 1):
            yield dict(detector="CDC", ring=ring, straw=straw)


def fcal():
    for row in range(FCAL_SIZE):
        for column in range(FCAL_SIZE):
            x = (column - (FCAL_SIZE - 1) / 2) * FCAL_BLOCK_CM
            y = (row - (FCAL_SIZE - 1) / 2) * FCAL_BLOCK_CM
            if FCAL_INNER_CM < math.hypot(x, y) < FCAL_RADIUS_CM:
                yield dict(detector="FCAL", row=row, column=column)


def fdc_cathodes():
    for package in range(1, 5):
        for chamber in range(1, 7):
            for view in ("U", "D"):
                for strip in range(1, 193):
                    yield dict(detector="FDC_CATHODES", package=package, chamber=chamber,
                               view=view, strip=strip, strip_type="full")


def fdc_wires():
    for package in range(1, 5):
        for chamber in range(1, 7):
            for wire in range(1, 97):
                yield dict(detector="FDC_WIRES", package=package, chamber=chamber, wire=wire)


def tof():
    for plane in (0, 1):
        for bar in range(1, 45):
            for end in ("N", "S"):
                yield dict(detector="TOF", plane=plane, bar=bar, end=end)


def counters(detector, key, count):
    for number in range(1, count + 1):
        yield {"detector": detector, key: number}


def tagm():
    for column in range(1, TAGM_COLUMNS + 1):
        yield dict(detector="TAGM", row=0, column=column)
        if column in TAGM_SINGLE_FIBRE_COLUMNS:
            for row in range(1, TAGM_ROWS + 1):
                yield dict(detector="TAGM", row=row, column=column)


def ps():
    for side in ("A", "B"):
        for column in range(1, 146):
            yield dict(detector="PS", side=side, id=column)


def rf(system):
    yield dict(detector="RF", system=system)


# (first crate, module, channels): each group starts at slot 3 of its first crate and fills
# the crate's payload slots in turn.
READOUT = [
    (31, "FADC250", lambda: bcal(tdc=False)),
    (41, "F1TDCV3", lambda: bcal(tdc=True)),
    (25, "FADC125", cdc),
    (11, "FADC250", fcal),
    (52, "FADC125", fdc_cathodes),
    (60, "F1TDCV3", fdc_wires),
    (77, "FADC250", tof),
    (78, "VX1290A", tof),
    (94, "FADC250", lambda: counters("ST", "sector", 30)),
    (73, "FADC250", lambda: counters("TAGH", "id", 274)),
    (71, "FADC250", tagm),
    (51, "F1TDCV2", lambda: counters("ST", "sector", 30)),
    (83, "FADC250", ps),
    (84, "FADC250", lambda: counters("PSC", "id", 16)),
    (95, "F1TDCV2", lambda: counters("PSC", "id", 16)),
    (96, "FADC250", lambda: counters("TPOL", "sector", 32)),
    (97, "F1TDCV2", lambda: counters("TAGH", "id", 274)),
    (98, "F1TDCV2", tagm),
    (99, "F1TDCV2", lambda: rf("TAGH")),
    (99, "VX1290A", lambda: rf("TOF")),
]


def layout():
    """Every channel as (crate, slot, module, channel, attributes)."""
    placed = {}
    for first_crate, module, channels in READOUT:
        per_slot = CHANNELS_PER_SLOT[module]
        crate, slot_index, channel = first_crate, 0, 0
        while (crate, PAYLOAD_SLOTS[slot_index]) in placed:
            slot_index += 1
        for attributes in channels():
            slot = PAYLOAD_SLOTS[slot_index]
            placed[(crate, slot)] = module
            yield crate, slot, module, channel, attributes
            channel += 1
            if channel == per_slot:
                channel = 0
                slot_index += 1
                if slot_index == len(PAYLOAD_SLOTS):
                    crate, slot_index = crate + 1, 0


def document():
    crates = {}
    for crate, slot, module, channel, attributes in layout():
        crates.setdefault(crate, {}).setdefault(slot, (module, []))[1].append(
            (channel, attributes))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<zenta_online_translation_table>"]
    for crate in sorted(crates):
        lines.append('  <crate number="%d" type="VXS">' % crate)
        for slot in sorted(crates[crate]):
            module, channels = crates[crate][slot]
            lines.append('    <slot number="%d" type="%s">' % (slot, module))
            for channel, attributes in channels:
                text = " ".join('%s="%s"' % item for item in attributes.items())
                lines.append('      <channel number="%d" %s/>' % (channel, text))
            lines.append("    </slot>")
        lines.append("  </crate>")
    lines.append("</zenta_online_translation_table>")
    return "\n".join(lines)


def main():
    folder = output_folder()
    path = os.path.join(folder, "Translation", "DAQ2detector")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("# Nominal channel translation table (tools/calib/%s).\n"
                  % os.path.basename(sys.argv[0]))
        out.write("%keyvalue\ntt <<XML\n")
        out.write(document())
        out.write("\nXML\n")


if __name__ == "__main__":
    main()
