#!/usr/bin/env python3
"""Coherent-bremsstrahlung photon spectrum of a 12 GeV beam on the diamond radiator, with
the coherent edge set to 9 GeV, behind the collimator.

Writes the spectrum as a text table (cobrems_spectrum.txt: k in GeV, then the coherent,
incoherent and total rates dN/dx per unit x = k/E0) and, where ROOT's Python module is found,
as a picture (cobrems_spectrum.png). Prints the energy where the coherent rate falls fastest:
the edge.

    PYTHONPATH=build/lib/python python3 examples/scripting/cobrems_spectrum.py [output dir]
"""

import os
import sys

import libcobrems

BEAM_GEV = 12.0
EDGE_GEV = 9.0
BINS = 600
K_MIN_GEV = 0.5


def spectrum(generator):
    """Rows (k_GeV, coherent, incoherent, total) over K_MIN_GEV..BEAM_GEV, at bin centres."""
    width = (BEAM_GEV - K_MIN_GEV) / BINS
    rows = []
    for i in range(BINS):
        k = K_MIN_GEV + (i + 0.5) * width
        x = k / BEAM_GEV
        coherent = generator.Rate_dNcdx(x)
        incoherent = generator.Rate_dNidx(x)
        rows.append((k, coherent, incoherent, coherent + incoherent))
    return rows


def edge_energy(rows):
    """Energy of the steepest fall of the coherent rate between neighbouring bins, GeV."""
    falls = [(rows[i][1] - rows[i + 1][1], 0.5 * (rows[i][0] + rows[i + 1][0]))
             for i in range(len(rows) - 1)]
    return max(falls)[1]


def write_table(rows, path):
    with open(path, "w") as table:
        table.write("# k_GeV  coherent_dNdx  incoherent_dNdx  total_dNdx\n")
        for row in rows:
            table.write("%.5f %.6e %.6e %.6e\n" % row)


def draw(rows, path):
    """The three rates against k through ROOT; False when ROOT's module is not to be had."""
    try:
        import ROOT
    except ImportError:
        return False
    ROOT.gROOT.SetBatch(True)
    canvas = ROOT.TCanvas("spectrum", "coherent bremsstrahlung", 900, 600)
    frame = ROOT.TMultiGraph()
    frame.SetTitle("%g GeV beam, coherent edge %g GeV;photon energy k (GeV);dN/dx" %
                   (BEAM_GEV, EDGE_GEV))
    legend = ROOT.TLegend(0.15, 0.70, 0.40, 0.88)
    graphs = []
    for column, label, colour in ((3, "total", ROOT.kBlack), (1, "coherent", ROOT.kRed),
                                  (2, "incoherent", ROOT.kBlue)):
        graph = ROOT.TGraph(len(rows))
        for i, row in enumerate(rows):
            graph.SetPoint(i, row[0], row[column])
        graph.SetLineColor(colour)
        graph.SetLineWidth(2)
        frame.Add(graph, "L")
        legend.AddEntry(graph, label, "l")
        graphs.append(graph)
    frame.Draw("A")
    legend.Draw()
    canvas.SaveAs(path)
    return True


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out_dir, exist_ok=True)
    generator = libcobrems.CobremsGenerator(BEAM_GEV, EDGE_GEV)
    generator.setCollimatedFlag(True)
    rows = spectrum(generator)
    write_table(rows, os.path.join(out_dir, "cobrems_spectrum.txt"))
    picture = os.path.join(out_dir, "cobrems_spectrum.png")
    if not draw(rows, picture):
        print("ROOT's Python module not found: no picture, the table only")
    print("coherent edge at %.2f GeV" % edge_energy(rows))


if __name__ == "__main__":
    main()
