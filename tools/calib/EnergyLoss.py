#!/usr/bin/env python3
"""Expected chamber energy loss: the mean and width of a track's truncated-mean dE/dx in the
straws and in the forward chambers, for protons, kaons and pions, as the identification's
curves take them (keV/cm, functions of beta gamma):

    mean(bg)  = m1 / bg^2 + m2 / bg + m3 + m4 bg
    sigma(bg) = s1 / bg^2 + s2 / bg + s3            (s4 is not used and written as 0)

What the curves follow:
  - each sample's loss is the gas's mean loss by the Bethe formula (no density term: in these
    gases it sets in only above beta gamma 50),
        dE/dx = K rho Z/A / beta^2 [ln(2 m_e c^2 beta^2 gamma^2 / I) - beta^2],
    times the avalanche's gain, which varies from sample to sample as a Gaussian of 30% spread
    about 1 (at least a tenth of it); the straws' path through a straw is the chord
    2 sqrt(R^2 - d^2), d uniform across the straw, the forward planes' the gap over cos(theta);
  - the reconstruction sorts a track's samples by dE/dx and takes sum dE / sum dx over the lower
    half, floor(n / 2) samples.
So the truncated mean is the Bethe loss times a factor F of the gains alone, whose mean and
spread are worked out here by sampling (fixed seed) for a track that crosses the whole chamber:
28 straw rings, 24 forward planes. The widths are those of its 14 and 12 samples; the
identification widens them by sqrt(14 / n) and sqrt(12 / n) for a track that used n, as the
spread of these truncated means follows over 3 to 14 samples. The gases, Ar/CO2 50/50 in the straws and 40/60 in the
forward chambers at 20 C and 1 atm, give rho Z/A and I by their mass fractions,
ln I = sum w_i (Z/A)_i ln I_i / (Z/A). Each family's curves are fitted, relative least squares,
to these values over its beta gamma at 0.25-4 GeV/c."""
import math
import random

from nominal import output_folder, write

K = 0.307075e3  # keV cm^2 / g: 4 pi N_A r_e^2 m_e c^2
ELECTRON_MASS = 0.51099895e-3  # GeV

# Gas components: density at 20 C and 1 atm (g/cm^3), Z/A, mean excitation I (GeV).
ARGON = (1.6618e-3, 18.0 / 39.948, 188.0e-9)
CARBON_DIOXIDE = (1.8421e-3, 22.0 / 44.0095, 85.0e-9)

GAIN_SPREAD = 0.3  # relative Gaussian spread of a sample's charge
GAIN_FLOOR = 0.1  # a sample keeps at least this fraction of its charge
TRIALS = 40000
SEED = 20

FAMILIES = [(14, 0.93827208816), (11, 0.493677), (8, 0.13957039)]  # Particle_t, mass (GeV)
P_RANGE = (0.25, 4.0)  # GeV/c
FIT_POINTS = 60


def gas(argon_volume_fraction):
    """(rho Z/A, I) of an Ar/CO2 mixture given by the argon's fraction of the volume."""
    parts = [(argon_volume_fraction, ARGON), (1.0 - argon_volume_fraction, CARBON_DIOXIDE)]
    density = sum(f * c[0] for f, c in parts)
    weights = [f * c[0] / density for f, c in parts]
    z_over_a = sum(w * c[1] for w, (_, c) in zip(weights, parts))
    ln_i = sum(w * c[1] * math.log(c[2]) for w, (_, c) in zip(weights, parts)) / z_over_a
    return density * z_over_a, math.exp(ln_i)


def bethe_kev_per_cm(rho_z_over_a, excitation, bg):
    beta2 = bg * bg / (1.0 + bg * bg)
    log_term = math.log(2.0 * ELECTRON_MASS * bg * bg / excitation)
    return max(0.0, K * rho_z_over_a / beta2 * (log_term - beta2))


def truncation_factor(samples, straws, rng):
    """Mean and spread of sum(g dx) / sum(dx) over the lower half of `samples` gains."""
    used = samples // 2
    values = []
    for _ in range(TRIALS):
        hits = []
        for _ in range(samples):
            g = max(GAIN_FLOOR, 1.0 + rng.gauss(0.0, GAIN_SPREAD))
            dx = math.sqrt(1.0 - rng.random() ** 2) if straws else 1.0
            hits.append((g, dx))
        hits.sort()
        lower = hits[:used]
        values.append(sum(g * dx for g, dx in lower) / sum(dx for _, dx in lower))
    mean = sum(values) / len(values)
    spread = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
    return mean, spread


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting."""
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            f = a[r][col] / a[col][col]
            for c in range(col, n + 1):
                a[r][c] -= f * a[col][c]
    x = [0.0] * n
    for r in reversed(range(n)):
        x[r] = (a[r][n] - sum(a[r][c] * x[c] for c in range(r + 1, n))) / a[r][r]
    return x


def fit(points, terms):
    """Relative least squares of y = sum p_k bg^e_k over (bg, y); the parameters and the
    largest relative departure."""
    matrix = [[0.0] * len(terms) for _ in terms]
    vector = [0.0] * len(terms)
    for bg, y in points:
        basis = [bg ** e / y for e in terms]
        for i, bi in enumerate(basis):
            vector[i] += bi
            for j, bj in enumerate(basis):
                matrix[i][j] += bi * bj
    params = solve(matrix, vector)
    worst = max(abs(sum(p * bg ** e for p, e in zip(params, terms)) / y - 1.0) for bg, y in points)
    return params, worst


def curves(rho_z_over_a, excitation, factor, spread):
    """Rows of the mean and the sigma table, and the largest departures of their fits."""
    mean_rows, sigma_rows, worst_mean, worst_sigma = [], [], 0.0, 0.0
    for pid, mass in FAMILIES:
        bgs = [P_RANGE[0] * (P_RANGE[1] / P_RANGE[0]) ** (i / (FIT_POINTS - 1)) / mass
               for i in range(FIT_POINTS)]
        loss = [(bg, bethe_kev_per_cm(rho_z_over_a, excitation, bg)) for bg in bgs]
        m, worst_m = fit([(bg, factor * y) for bg, y in loss], [-2, -1, 0, 1])
        s, worst_s = fit([(bg, spread * y) for bg, y in loss], [-2, -1, 0])
        mean_rows.append([pid] + ["%.6g" % v for v in m])
        sigma_rows.append([pid] + ["%.6g" % v for v in s] + [0])
        worst_mean = max(worst_mean, worst_m)
        worst_sigma = max(worst_sigma, worst_s)
    return mean_rows, sigma_rows, worst_mean, worst_sigma


CHAMBERS = [
    # table folder, argon volume fraction, samples of a track across the chamber, straws
    ("CDC", 0.5, 28, True, "straws, Ar/CO2 50/50"),
    ("FDC", 0.4, 24, False, "forward chambers, Ar/CO2 40/60"),
]

if __name__ == "__main__":
    folder = output_folder()
    rng = random.Random(SEED)
    for name, argon, samples, straws, what in CHAMBERS:
        rho_z_over_a, excitation = gas(argon)
        factor, spread = truncation_factor(samples, straws, rng)
        mean_rows, sigma_rows, worst_mean, worst_sigma = curves(rho_z_over_a, excitation, factor,
                                                                spread)
        detail = ("%s: Bethe loss (rho Z/A %.6g g/cm^3, I %.4g eV) times the truncated mean's "
                  "gain factor %.4f, spread %.4f, of %d samples; the fits lie within %.1f%% "
                  "(mean) and %.1f%% (width) of the curves"
                  % (what, rho_z_over_a, excitation * 1e9, factor, spread, samples,
                     100.0 * worst_mean, 100.0 * worst_sigma))
        write(folder, name + "/dEdxMean",
              "Mean truncated dE/dx, keV/cm, m1/bg^2 + m2/bg + m3 + m4 bg, per family (PID); "
              + detail, "%columns PID m1 m2 m3 m4", mean_rows)
        write(folder, name + "/dEdxSigma",
              "Width of the truncated dE/dx, keV/cm, s1/bg^2 + s2/bg + s3, per family (PID); "
              + detail, "%columns PID s1 s2 s3 s4", sigma_rows)
