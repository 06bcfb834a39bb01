#include "G4VoxelLimits.hh"

void G4VoxelLimits::AddLimit(const EAxis pAxis, const G4double pMin, const G4double pMax) {
  switch (pAxis) {
    case kXAxis:
      fxAxisMin = std::max(fxAxisMin, pMin);
      fxAxisMax = std::min(fxAxisMax, pMax);
      break;
    case kYAxis:
      fyAxisMin = std::max(fyAxisMin, pMin);
      fyAxisMax = std::min(fyAxisMax, pMax);
      break;
    case kZAxis:
      fzAxisMin = std::max(fzAxisMin, pMin);
      fzAxisMax = std::min(fzAxisMax, pMax);
      break;
    default:
      G4Exception("G4VoxelLimits::AddLimit()", "GeomMgt0002", FatalException,
                  "Illegal axis: only x, y and z limits are supported.");
  }
}

G4double G4VoxelLimits::GetMaxExtent(const EAxis pAxis) const {
  return pAxis == kXAxis ? fxAxisMax : pAxis == kYAxis ? fyAxisMax : fzAxisMax;
}

G4double G4VoxelLimits::GetMinExtent(const EAxis pAxis) const {
  return pAxis == kXAxis ? fxAxisMin : pAxis == kYAxis ? fyAxisMin : fzAxisMin;
}

G4bool G4VoxelLimits::IsLimited(const EAxis pAxis) const {
  return pAxis == kXAxis ? IsXLimited() : pAxis == kYAxis ? IsYLimited() : IsZLimited();
}

G4bool G4VoxelLimits::Inside(const G4ThreeVector& p) const {
  return p.x() >= fxAxisMin && p.x() <= fxAxisMax && p.y() >= fyAxisMin && p.y() <= fyAxisMax &&
         p.z() >= fzAxisMin && p.z() <= fzAxisMax;
}
