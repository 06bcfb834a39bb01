#ifndef G4VDIVISIONPARAMETERISATION_HH
#define G4VDIVISIONPARAMETERISATION_HH

#include "G4RotationMatrix.hh"
#include "G4VPVParameterisation.hh"
#include "geomdefs.hh"

enum DivisionType { DivNDIVandWIDTH, DivNDIV, DivWIDTH };

/// Base of the division parameterisations, which position and size the cells
/// of a division volume along an axis of its mother solid. Its rotation
/// change overwrites, in place, the matrix the volume carries in the calling
/// thread: navigation never allocates or frees one, and threads whose
/// division volumes carry matrices of their own never share one.
class G4VDivisionParameterisation : public G4VPVParameterisation {
 public:
  G4VDivisionParameterisation(EAxis axis, G4int nDiv, G4double width, G4double offset,
                              DivisionType divType, G4VSolid* motherSolid = nullptr);
  ~G4VDivisionParameterisation() override;

  G4VSolid* ComputeSolid(const G4int, G4VPhysicalVolume*) override;
  void ComputeTransformation(const G4int copyNo, G4VPhysicalVolume* physVol) const override = 0;

  inline const G4String& GetType() const { return ftype; }
  inline EAxis GetAxis() const { return faxis; }
  inline G4int GetNoDiv() const { return fnDiv; }
  inline G4double GetWidth() const { return fwidth; }
  inline G4double GetOffset() const { return foffset; }
  inline G4VSolid* GetMotherSolid() const { return fmotherSolid; }
  inline void SetType(const G4String& type) { ftype = type; }
  inline G4int VolumeFirstCopyNo() const { return theVoluFirstCopyNo; }
  inline void SetHalfGap(G4double hg) { fhgap = hg; }
  inline G4double GetHalfGap() const { return fhgap; }

  virtual void CheckParametersValidity();
  virtual G4double GetMaxParameter() const = 0;

 protected:
  void ChangeRotMatrix(G4VPhysicalVolume* physVol, G4double rotZ = 0.0) const;
  G4int CalculateNDiv(G4double motherDim, G4double width, G4double offset) const;
  G4double CalculateWidth(G4double motherDim, G4int nDiv, G4double offset) const;
  void CheckOffset(G4double maxPar);
  void CheckNDivAndWidth(G4double maxPar);
  G4double OffsetZ() const;

  G4String ftype;
  EAxis faxis;
  G4int fnDiv = 0;
  G4double fwidth = 0.0;
  G4double foffset = 0.0;
  DivisionType fDivisionType;
  G4VSolid* fmotherSolid = nullptr;
  G4bool fReflectedSolid = false;
  G4bool fDeleteSolid = false;

  static G4ThreadLocal G4int verbose;
  G4int theVoluFirstCopyNo = 1;
  G4double kCarTolerance;
  G4double fhgap = 0.0;
  G4RotationMatrix* fRotMatrix = nullptr;
};

#endif
