#ifndef QUORLCOMPUTEDMAGFIELD_HH
#define QUORLCOMPUTEDMAGFIELD_HH

#include <string>

#include "G4AffineTransform.hh"
#include "G4MagneticField.hh"
#include "G4ThreeVector.hh"

class DMagneticFieldMap;
class DMagneticFieldMapPS;

/// A field computed by the reconstruction's field maps: the solenoid map ("gufld_db(r,B)") or
/// the pair-spectrometer magnet map ("gufld_ps(r,B)"), chosen by the cards and calibration
/// tables of the run. The maps work in the hall's coordinates (cm, tesla): a point is handed
/// to them as it is, and the region's transform only turns the field vector.
///
/// Copies share the maps, which are evaluated read-only by every worker and never deleted.
class QuorlComputedMagField : public G4MagneticField {
 public:
  /// Bmax in the description's field unit, `unit` the toolkit units per that unit.
  QuorlComputedMagField(double Bmax, double unit, const G4AffineTransform& xform);
  QuorlComputedMagField(const QuorlComputedMagField& src);
  QuorlComputedMagField& operator=(const QuorlComputedMagField& src);
  ~QuorlComputedMagField() override = default;

  void GetFieldValue(const double point[4], double* Bfield) const override;
  /// Field at a global point (mm), divided by `unit`.
  virtual G4ThreeVector GetMagField(const double point[3], double unit) const;

  /// Makes the map of the function for the process-wide run number; stores the name.
  void SetFunction(std::string function);
  std::string GetFunction() const { return fFunction; }
  /// Whether SetFunction made a map: false before it runs and after an unknown function name.
  bool HasMap() const { return fMotaFieldMap != nullptr || fMotaFieldMapPS != nullptr; }
  void SetMagFieldTransform(const G4AffineTransform& xform);
  G4AffineTransform GetMagFieldTransform() const { return fXform; }
  double GetBmax() const { return fBmax; }

 protected:
  double fUnit;
  double fBmax;
  G4AffineTransform fXform;
  G4AffineTransform fXfinv;
  std::string fFunction;
  DMagneticFieldMap* fMotaFieldMap = nullptr;
  DMagneticFieldMapPS* fMotaFieldMapPS = nullptr;

 private:
  /// Notes which of the two transforms are the identity, whose products GetMagField then
  /// forms without the matrices.
  void NoteIdentities();
  bool fPointIsLocal = true;    // fXfinv is the identity
  bool fFieldIsTurned = false;  // fXform rotates
};

#endif
