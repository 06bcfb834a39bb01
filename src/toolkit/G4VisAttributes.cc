#include "G4VisAttributes.hh"

const G4VisAttributes& G4VisAttributes::GetInvisible() {
  static const G4VisAttributes invisible(false);
  return invisible;
}
