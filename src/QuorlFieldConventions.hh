#ifndef QUORLFIELDCONVENTIONS_HH
#define QUORLFIELDCONVENTIONS_HH

#include "G4ThreeVector.hh"

namespace quorl {

/// The z component that the field classes report for a field whose z component is exactly 0:
/// callers divide by it, and a field of exactly zero would read as "no field" to them.
constexpr double kZeroBz = 1e-99;

inline G4ThreeVector FlagZeroBz(G4ThreeVector B) {
  if (B.z() == 0) B.setZ(kZeroBz);
  return B;
}

}  // namespace quorl

#endif
