#ifndef G4VOXELLIMITS_HH
#define G4VOXELLIMITS_HH

#include "G4ThreeVector.hh"
#include "geomdefs.hh"

/// An axis-aligned box that is unlimited along each axis until AddLimit.
class G4VoxelLimits {
 public:
  G4VoxelLimits() = default;
  void AddLimit(const EAxis pAxis, const G4double pMin, const G4double pMax);
  G4double GetMaxXExtent() const { return fxAxisMax; }
  G4double GetMaxYExtent() const { return fyAxisMax; }
  G4double GetMaxZExtent() const { return fzAxisMax; }
  G4double GetMinXExtent() const { return fxAxisMin; }
  G4double GetMinYExtent() const { return fyAxisMin; }
  G4double GetMinZExtent() const { return fzAxisMin; }
  G4double GetMaxExtent(const EAxis pAxis) const;
  G4double GetMinExtent(const EAxis pAxis) const;
  G4bool IsXLimited() const { return fxAxisMin != -kInfinity || fxAxisMax != kInfinity; }
  G4bool IsYLimited() const { return fyAxisMin != -kInfinity || fyAxisMax != kInfinity; }
  G4bool IsZLimited() const { return fzAxisMin != -kInfinity || fzAxisMax != kInfinity; }
  G4bool IsLimited() const { return IsXLimited() || IsYLimited() || IsZLimited(); }
  G4bool IsLimited(const EAxis pAxis) const;
  G4bool Inside(const G4ThreeVector& pVec) const;

 private:
  G4double fxAxisMin = -kInfinity, fxAxisMax = kInfinity;
  G4double fyAxisMin = -kInfinity, fyAxisMax = kInfinity;
  G4double fzAxisMin = -kInfinity, fzAxisMax = kInfinity;
};

#endif
