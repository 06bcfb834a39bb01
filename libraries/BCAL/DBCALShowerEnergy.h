#ifndef BCAL_DBCALSHOWERENERGY_H
#define BCAL_DBCALSHOWERENERGY_H

namespace bcal {

/// The energy of a photon from the part of its shower that the barrel holds. The shower starts
/// at the inner radius on the line from the target centre through its centroid and runs by the
/// longitudinal profile
///   dE/dt = E b (bt)^(a-1) e^(-bt) / Gamma(a),   t in radiation lengths X0,
///   t_max = (a - 1) / b = ln(E / E_c) + 1/2,
/// until the line leaves the barrel through its outer radius or an end, X radiation lengths
/// later; the barrel holds the fraction P(a, b X) of it (P the regularised lower incomplete gamma
/// function), and E_raw = E P(a(E), b X) is solved for E. E_raw and the result are in GeV, the
/// centroid (x, y, z) and the target centre's z in cm, hall frame. A shower on the beam line or
/// of no energy keeps E_raw.
float ContainedShowerEnergy(float E_raw, float x, float y, float z, float z_target);

}  // namespace bcal

#endif
