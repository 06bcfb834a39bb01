"""The calculator's module: construction, class constants, overloads, and the array form."""

import array
import unittest

import libcobrems


class CalculatorModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gen = libcobrems.CobremsGenerator(12.0, 9.0)

    def test_defaults_and_constants(self):
        self.assertEqual(self.gen.getTargetCrystal(), "diamond")
        self.assertAlmostEqual(self.gen.getBeamEnergy(), 12.0)
        for owner in (libcobrems.CobremsGenerator, self.gen):
            self.assertEqual(owner.me, 0.00051099891)
        with self.assertRaises(AttributeError):
            self.gen.me = 1.0

    def test_coherent_edge_at_nine_gev(self):
        # The first coherent peak rises to the edge at k = 9 GeV, x = 0.75, and falls sharply
        # above it: the rate just above the edge is a small fraction of the rate just below.
        below = self.gen.Rate_dNcdx(0.745)
        above = self.gen.Rate_dNcdx(0.760)
        self.assertGreater(below, 0)
        self.assertLess(above, 0.2 * below)
        grid = [0.50 + 0.002 * i for i in range(200)]
        peak = max(grid, key=self.gen.Rate_dNcdx)
        self.assertAlmostEqual(peak, 0.75, delta=0.01)

    def test_collimator_overload_is_for_one_call(self):
        d, D = self.gen.getCollimatorDistance(), self.gen.getCollimatorDiameter()
        self.assertAlmostEqual(self.gen.Rate_dNtdx(0.6, d, D), self.gen.Rate_dNtdx(0.6))
        wide = self.gen.Rate_dNtdx(0.6, d, 4 * D)
        self.assertNotAlmostEqual(wide, self.gen.Rate_dNtdx(0.6))
        self.assertEqual(self.gen.getCollimatorDiameter(), D)

    def test_convolution_in_place(self):
        n = 50
        x = array.array("d", [0.3 + 0.01 * i for i in range(n)])
        y = array.array("d", [self.gen.Rate_dNtdx(v) for v in x])
        x0, y0 = list(x), list(y)
        self.gen.applyBeamCrystalConvolution(n, x, y)
        self.assertEqual(list(x), x0)
        self.assertNotEqual(list(y), y0)

    def test_convolution_rejects_wrong_arrays(self):
        good = array.array("d", [0.5] * 10)
        cases = [
            ("float items", array.array("f", [0.5] * 10), TypeError),
            ("int items", array.array("i", [1] * 10), TypeError),
            ("plain list", [0.5] * 10, TypeError),
            ("read-only bytes", bytes(80), TypeError),
            ("too short", array.array("d", [0.5] * 9), ValueError),
        ]
        for label, bad, error in cases:
            with self.subTest(label):
                with self.assertRaises(error):
                    self.gen.applyBeamCrystalConvolution(10, good, bad)
                if label != "read-only bytes":
                    with self.assertRaises(error):
                        self.gen.applyBeamCrystalConvolution(10, bad, array.array("d", good))
        with self.assertRaises(ValueError):
            self.gen.applyBeamCrystalConvolution(-1, good, array.array("d", good))


if __name__ == "__main__":
    unittest.main()
