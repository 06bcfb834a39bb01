#include "QuorlComputedMagField.hh"

#include <MOTA/JCalibration.h>
#include <MOTA/JFatalError.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapFineMesh.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <ZTGEOMETRY/DMagneticFieldMapPS2DMap.h>
#include <ZTGEOMETRY/DMagneticFieldMapPSConst.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "G4SystemOfUnits.hh"
#include "G4ios.hh"
#include "QuorlDetectorConstruction.hh"
#include "QuorlFieldConventions.hh"
#include "QuorlUserOptions.hh"

extern int run_number;

namespace {

/// The identity's turn of a finite vector, a_i + 0 a_j + 0 a_k: each component as it is, and a
/// zero with the sign the sum of the three signed zeros takes.
G4ThreeVector Unturned(const G4ThreeVector& a) {
  auto component = [](double own, double other1, double other2) {
    return own != 0 ? own : own + other1 * 0.0 + other2 * 0.0;
  };
  return G4ThreeVector(component(a.x(), a.y(), a.z()), component(a.y(), a.x(), a.z()),
                       component(a.z(), a.x(), a.y()));
}

const char* const kSolenoidFunction = "gufld_db(r,B)";
const char* const kPairSpectrometerFunction = "gufld_ps(r,B)";
const char* const kSolenoidTable = "/Magnets/Solenoid/solenoid.map";
const char* const kPairSpectrometerTable = "/Magnets/PairSpectrometer/ps_magnet_map";
/// Solenoid field of the "Const" kind when the detector construction sets none, tesla.
constexpr double kNominalSolenoidTesla = 1.9;
/// Pair-spectrometer field of the "Const" kind, tesla along y.
constexpr double kNominalPairSpectrometerTesla = 1.64;

[[noreturn]] void Fail(const std::string& message) {
  throw mota::JFatalError("Error in QuorlComputedMagField::SetFunction - " + message);
}

/// Value at index 1 of a string card, or the empty text.
std::string CardValue(const QuorlUserOptions& cards, const char* key) {
  std::map<int, std::string> values;
  if (cards.Find(key, values) && values.count(1)) return values[1];
  return std::string();
}

/// The map name of a calibration table's entry "map_name"; ends the process when the table
/// cannot be read or lacks the entry.
std::string MapNameFromTable(mota::JCalibration* calib, const char* table,
                             const std::string& readFailure, const std::string& noEntry) {
  std::map<std::string, std::string> entries;
  if (calib == nullptr || calib->GetCalib(table, entries, 0)) Fail(readFailure);
  const auto entry = entries.find("map_name");
  if (entry == entries.end()) Fail(noEntry);
  return entry->second;
}

}  // namespace

QuorlComputedMagField::QuorlComputedMagField(double Bmax, double unit,
                                             const G4AffineTransform& xform)
    : fUnit(unit), fBmax(Bmax), fXform(xform) {
  NoteIdentities();
}

QuorlComputedMagField::QuorlComputedMagField(const QuorlComputedMagField& src)
    : G4MagneticField(src),
      fUnit(src.fUnit),
      fBmax(src.fBmax),
      fXform(src.fXform),
      fFunction(src.fFunction),
      fMotaFieldMap(src.fMotaFieldMap),
      fMotaFieldMapPS(src.fMotaFieldMapPS) {
  NoteIdentities();
}

QuorlComputedMagField& QuorlComputedMagField::operator=(const QuorlComputedMagField& src) {
  G4MagneticField::operator=(src);
  fUnit = src.fUnit;
  fBmax = src.fBmax;
  fXform = src.fXform;
  fXfinv = G4AffineTransform();
  fFunction = src.fFunction;
  fMotaFieldMap = src.fMotaFieldMap;
  fMotaFieldMapPS = src.fMotaFieldMapPS;
  NoteIdentities();
  return *this;
}

void QuorlComputedMagField::SetMagFieldTransform(const G4AffineTransform& xform) {
  fXform = xform;
  fXfinv = xform.Inverse();
  NoteIdentities();
}

void QuorlComputedMagField::NoteIdentities() {
  const G4ThreeVector shift = fXfinv.NetTranslation();
  auto positiveZero = [](double t) { return t == 0 && !std::signbit(t); };
  fPointIsLocal = fXfinv.NetRotation().isIdentity() && positiveZero(shift.x()) &&
                  positiveZero(shift.y()) && positiveZero(shift.z());
  fFieldIsTurned = !fXform.NetRotation().isIdentity();
}

void QuorlComputedMagField::SetFunction(std::string function) {
  if (japp == nullptr) Fail("mota global DApplication object not set, cannot continue.");
  if (japp->GetJParameterManager() == nullptr) {
    Fail(
        "mota global DApplication object returns null JParameterManager object, cannot "
        "continue.");
  }
  const QuorlUserOptions* cards = QuorlUserOptions::GetInstance();
  if (cards == nullptr) Fail("QuorlUserOptions::GetInstance() returns null, cannot continue.");
  mota::JCalibration* calib = japp->GetJCalibration(run_number);

  if (function == kSolenoidFunction) {
    std::string kind = CardValue(*cards, "BFIELDTYPE");
    if (kind.empty()) kind = "CalibDB";
    const std::string map = CardValue(*cards, "BFIELDMAP");
    if (kind == "CalibDB") {
      std::string name = map;
      if (name.empty()) {
        name = MapNameFromTable(
            calib, kSolenoidTable,
            "failed to figure out which magnetic field map to use for the solenoid in this "
            "simulation, cannot continue.",
            "no solenoid magnetic field map specified for this run in either the simulation "
            "options or in kesto, cannot continue.");
      }
      if (map.empty() && name == "NoField") {
        fMotaFieldMap = new DMagneticFieldMapNoField(japp, "");
      } else {
        fMotaFieldMap = new DMagneticFieldMapFineMesh(japp, run_number, name);
      }
    } else if (kind == "NoField") {
      fMotaFieldMap = new DMagneticFieldMapNoField(japp, "");
    } else if (kind == "Const") {
      const QuorlDetectorConstruction* construction = QuorlDetectorConstruction::GetInstance();
      double Bz = construction != nullptr ? construction->GetUniformField(tesla) : 0;
      // The construction's own field is only set by a command after start-up; until then the
      // nominal solenoid field stands in.
      if (Bz == 0) Bz = kNominalSolenoidTesla;
      fMotaFieldMap = new DMagneticFieldMapConst(0, 0, Bz);
    } else {
      Fail("unknown DMagneticFieldMap type " + kind + ", cannot continue.");
    }
  } else if (function == kPairSpectrometerFunction) {
    std::string kind = CardValue(*cards, "PSBFIELDTYPE");
    if (kind.empty()) kind = "CalibDB";
    const std::string map = CardValue(*cards, "PSBFIELDMAP");
    if (kind == "CalibDB") {
      std::string name = map;
      if (name.empty()) {
        name = MapNameFromTable(
            calib, kPairSpectrometerTable,
            "failed to figure out which magnetic field map to use for the pair spectrometer, "
            "cannot continue.",
            "no pair spectrometer magnetic field map specified for this run either in the "
            "options or in kesto, cannot continue.");
      }
      fMotaFieldMapPS = new DMagneticFieldMapPS2DMap(japp, run_number, name);
    } else if (kind == "Const") {
      fMotaFieldMapPS = new DMagneticFieldMapPSConst(0, kNominalPairSpectrometerTesla, 0);
    } else {
      Fail("unknown DMagneticFieldMapPS type " + kind + ", cannot continue.");
    }
  }
  fFunction = function;
}

G4ThreeVector QuorlComputedMagField::GetMagField(const double point[3], double unit) const {
  // The identity's products 1 x + 0 y + 0 z + 0 leave a finite coordinate as it is, but for
  // the sign of a zero, which adding +0 clears as they do.
  const G4ThreeVector global(point[0], point[1], point[2]);
  const G4ThreeVector local =
      fPointIsLocal ? G4ThreeVector(global.x() + 0.0, global.y() + 0.0, global.z() + 0.0)
                    : fXfinv.TransformPoint(global);
  const double x_cm = local.x() / cm, y_cm = local.y() / cm, z_cm = local.z() / cm;
  double Bx = 0, By = 0, Bz = 0;
  if (fMotaFieldMap != nullptr) {
    fMotaFieldMap->GetField(x_cm, y_cm, z_cm, Bx, By, Bz, 0);
  } else if (fMotaFieldMapPS != nullptr) {
    fMotaFieldMapPS->GetField(x_cm, y_cm, z_cm, Bx, By, Bz, 0);
  }
  const G4ThreeVector mapField(Bx, By, Bz);
  const G4ThreeVector B =
      quorl::FlagZeroBz(fFieldIsTurned ? fXform.TransformAxis(mapField) : Unturned(mapField));
  return B * (fUnit / unit);
}

void QuorlComputedMagField::GetFieldValue(const double point[4], double* Bfield) const {
  const G4ThreeVector B = GetMagField(point, 1.0);
  Bfield[0] = B.x();
  Bfield[1] = B.y();
  Bfield[2] = B.z();
}
