// grkuta_: one step of a charged particle through the solenoid field by fourth-order
// Runge-Kutta-Nystrom integration, with sub-steps halved after a poor estimate and doubled after
// a very good one, and the exact helix in the last field seen as the fall-back.
//
// The equation of motion in path length s, for the unit direction d and momentum p (GeV/c):
//   dx/ds = d,   dd/ds = (k q / p) d x B, k = k_pt_per_tesla_cm        (B in tesla, s in cm)
// The momentum magnitude is not changed (no energy loss).
#ifndef TRACKING_SWIMMING_GRKUTA_H
#define TRACKING_SWIMMING_GRKUTA_H

class DMagneticFieldMap;

/// Advances `vect` (x, y, z in cm; direction cosines; p in GeV/c) by the path length `*step`
/// (cm, may be negative) for the charge `*charge` (e). `vout` receives the seven values after the
/// step and then the field (tesla) of the last field evaluation. Returns 0.
/// Preconditions: `vect[6]` > 0, `bfield` not null; `vect` and `vout` do not overlap.
int grkuta_(double* charge, double* step, double* vect, double* vout,
            const DMagneticFieldMap* bfield);

#endif  // TRACKING_SWIMMING_GRKUTA_H
