#ifndef G4TUBS_HH
#define G4TUBS_HH

#include <cmath>

#include "G4CSGSolid.hh"
#include "G4GeometryTolerance.hh"

/// Tube segment: a cylindrical shell rMin..rMax, |z| <= dz, and optionally
/// bounded in azimuth by two half-planes at sPhi and sPhi + dPhi.
/// Lengths in mm, angles in radians. All queries are const and thread-safe;
/// the setters must not run while other threads query the solid.
class G4Tubs : public G4CSGSolid {
 public:
  G4Tubs(const G4String& pName, G4double pRMin, G4double pRMax, G4double pDz, G4double pSPhi,
         G4double pDPhi);
  ~G4Tubs() override;

  inline G4double GetInnerRadius() const { return fRMin; }
  inline G4double GetOuterRadius() const { return fRMax; }
  inline G4double GetZHalfLength() const { return fDz; }
  inline G4double GetStartPhiAngle() const { return fSPhi; }
  inline G4double GetDeltaPhiAngle() const { return fDPhi; }

  inline void SetInnerRadius(G4double newRMin);
  inline void SetOuterRadius(G4double newRMax);
  inline void SetZHalfLength(G4double newDz);
  inline void SetStartPhiAngle(G4double newSPhi, G4bool trig = true);
  inline void SetDeltaPhiAngle(G4double newDPhi);

  inline G4double GetCubicVolume() override;
  inline G4double GetSurfaceArea() override;

  void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                         const G4VPhysicalVolume* pRep) override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pmin,
                         G4double& pmax) const override;

  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;

  G4GeometryType GetEntityType() const override;
  G4ThreeVector GetPointOnSurface() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;
  G4Polyhedron* CreatePolyhedron() const override;

  G4Tubs(__void__&);
  G4Tubs(const G4Tubs& rhs);
  G4Tubs& operator=(const G4Tubs& rhs);

 protected:
  G4ThreeVectorList* CreateRotatedVertices(const G4AffineTransform& pTransform) const;

  inline void Initialize();
  inline void CheckSPhiAngle(G4double sPhi);
  inline void CheckDPhiAngle(G4double dPhi);
  inline void CheckPhiAngles(G4double sPhi, G4double dPhi);
  inline void InitializeTrigonometry();

  enum ESide { kNull, kRMin, kRMax, kSPhi, kEPhi, kPZ, kMZ };
  enum ENorm { kNRMin, kNRMax, kNSPhi, kNEPhi, kNZ };

  virtual G4ThreeVector ApproxSurfaceNormal(const G4ThreeVector& p) const;

  G4double kRadTolerance, kAngTolerance;
  G4double fRMin, fRMax, fDz, fSPhi, fDPhi;
  G4double sinCPhi, cosCPhi, cosHDPhiOT, cosHDPhiIT, sinSPhi, cosSPhi, sinEPhi, cosEPhi;
  G4bool fPhiFullTube;
  G4double halfCarTolerance, halfRadTolerance, halfAngTolerance;
};

inline void G4Tubs::Initialize() {
  fCubicVolume = 0.;
  fSurfaceArea = 0.;
  fRebuildPolyhedron = true;
}

inline void G4Tubs::InitializeTrigonometry() {
  const G4double hDPhi = 0.5 * fDPhi;
  const G4double cPhi = fSPhi + hDPhi;
  const G4double ePhi = fSPhi + fDPhi;
  sinCPhi = std::sin(cPhi);
  cosCPhi = std::cos(cPhi);
  cosHDPhiIT = std::cos(hDPhi - 0.5 * kAngTolerance);
  cosHDPhiOT = std::cos(hDPhi + 0.5 * kAngTolerance);
  sinSPhi = std::sin(fSPhi);
  cosSPhi = std::cos(fSPhi);
  sinEPhi = std::sin(ePhi);
  cosEPhi = std::cos(ePhi);
}

inline void G4Tubs::CheckSPhiAngle(G4double sPhi) {
  const G4double twopi = 6.283185307179586;
  if (sPhi < 0) {
    fSPhi = twopi - std::fmod(std::fabs(sPhi), twopi);
  } else {
    fSPhi = std::fmod(sPhi, twopi);
  }
  if (fSPhi + fDPhi > twopi) fSPhi -= twopi;
}

inline void G4Tubs::CheckDPhiAngle(G4double dPhi) {
  const G4double twopi = 6.283185307179586;
  fPhiFullTube = true;
  if (dPhi >= twopi - kAngTolerance * 0.5) {
    fDPhi = twopi;
    fSPhi = 0;
  } else {
    fPhiFullTube = false;
    if (dPhi > 0) {
      fDPhi = dPhi;
    } else {
      std::ostringstream message;
      message << "Invalid dphi.\n"
              << "Negative or zero delta-Phi (" << dPhi << "), for solid: " << GetName();
      G4Exception("G4Tubs::CheckDPhiAngle()", "GeomSolids0002", FatalException, message);
    }
  }
}

inline void G4Tubs::CheckPhiAngles(G4double sPhi, G4double dPhi) {
  CheckDPhiAngle(dPhi);
  if ((fDPhi < 6.283185307179586) && (sPhi != 0)) CheckSPhiAngle(sPhi);
  InitializeTrigonometry();
}

inline void G4Tubs::SetInnerRadius(G4double newRMin) {
  if (newRMin < 0) {
    std::ostringstream message;
    message << "Invalid radii.\n"
            << "Invalid values for radii in solid: " << GetName() << "\n"
            << "        fRMin = " << newRMin << ", fRMax = " << fRMax << "\n"
            << "        Negative inner radius!";
    G4Exception("G4Tubs::SetInnerRadius()", "GeomSolids0002", FatalException, message);
  }
  fRMin = newRMin;
  Initialize();
}

inline void G4Tubs::SetOuterRadius(G4double newRMax) {
  if (newRMax <= 0) {
    std::ostringstream message;
    message << "Invalid radii.\n"
            << "Invalid values for radii in solid: " << GetName() << "\n"
            << "        fRMin = " << fRMin << ", fRMax = " << newRMax << "\n"
            << "        Invalid outer radius!";
    G4Exception("G4Tubs::SetOuterRadius()", "GeomSolids0002", FatalException, message);
  }
  fRMax = newRMax;
  Initialize();
}

inline void G4Tubs::SetZHalfLength(G4double newDz) {
  if (newDz <= 0) {
    std::ostringstream message;
    message << "Invalid Z half-length.\n"
            << "Negative Z half-length (" << newDz << "), for solid: " << GetName();
    G4Exception("G4Tubs::SetZHalfLength()", "GeomSolids0002", FatalException, message);
  }
  fDz = newDz;
  Initialize();
}

inline void G4Tubs::SetStartPhiAngle(G4double newSPhi, G4bool compute) {
  CheckSPhiAngle(newSPhi);
  fPhiFullTube = false;
  if (compute) InitializeTrigonometry();
  Initialize();
}

inline void G4Tubs::SetDeltaPhiAngle(G4double newDPhi) {
  CheckPhiAngles(fSPhi, newDPhi);
  Initialize();
}

inline G4double G4Tubs::GetCubicVolume() {
  if (fCubicVolume != 0.) return fCubicVolume;
  fCubicVolume = fDPhi * fDz * (fRMax * fRMax - fRMin * fRMin);
  return fCubicVolume;
}

inline G4double G4Tubs::GetSurfaceArea() {
  if (fSurfaceArea != 0.) return fSurfaceArea;
  fSurfaceArea = fDPhi * (fRMin + fRMax) * (2 * fDz + fRMax - fRMin);
  if (!fPhiFullTube) fSurfaceArea = fSurfaceArea + 4 * fDz * (fRMax - fRMin);
  return fSurfaceArea;
}

#endif
