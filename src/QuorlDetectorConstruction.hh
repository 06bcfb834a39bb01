#ifndef QUORLDETECTORCONSTRUCTION_HH
#define QUORLDETECTORCONSTRUCTION_HH

#include <list>

#include "G4MagneticField.hh"
#include "G4String.hh"
#include "G4Threading.hh"
#include "G4ThreeVector.hh"
#include "G4VUserDetectorConstruction.hh"
#include "NerisG4Builder.hh"

class G4LogicalVolume;
class QuorlDetectorMessenger;

/// The detector of the simulation, read from the NERIS description named by
/// MOTA_GEOMETRY_URL ("xmlfile://<path>") and built by the description builder. World index 0
/// is the mass world; each further index is one parallel world, registered by the run set-up.
/// Every thread of a multithreaded run gets private copies of the field managers and all that
/// hangs from them (`CloneF`).
///
/// A construction whose description could not be read has no geometry:
/// `GetParallelWorldCount()` is -1, and `Construct` ends the process with a message.
/// Live instances are registered; `GetInstance` gives the oldest.
class QuorlDetectorConstruction : public G4VUserDetectorConstruction {
 public:
  explicit QuorlDetectorConstruction(G4String neris_xmlfile = "");
  QuorlDetectorConstruction(const QuorlDetectorConstruction& src);
  QuorlDetectorConstruction& operator=(const QuorlDetectorConstruction&) = delete;
  ~QuorlDetectorConstruction() override;

  static QuorlDetectorConstruction* GetInstance();

  G4VPhysicalVolume* Construct() override;
  void ConstructSDandField() override;
  /// Gives the calling thread its own copy of every field manager, field, equation, stepper
  /// and chord finder; volumes that share a manager share its copy.
  virtual void CloneF();

  /// Makes a uniform field of `field_T` tesla along z (no volume's manager changes).
  void SetUniformField(G4double field_T);
  /// The last uniform field set, in the given unit (tesla = 0.001).
  G4double GetUniformField(G4double unit) const { return fUniformField * 0.001 / unit; }
  /// Stores a maximum step (mm) when it is positive, else 0.
  void SetMaxStep(G4double step_mm) { fMaxStep = step_mm > 0 ? step_mm : 0; }
  G4double GetMaxStep() const { return fMaxStep; }

  G4int GetParallelWorldCount() const;
  G4String GetParallelWorldName(int index) const;
  G4LogicalVolume* GetParallelWorldVolume(int index) const;
  /// Field at a global point in the given unit, from the calling thread's tracking navigator;
  /// zero outside any field.
  G4ThreeVector GetMagneticField(G4ThreeVector pos, G4double unit) const;

 private:
  G4double fMaxStep = 0;
  G4double fUniformField = 0;
  G4MagneticField* fpMagneticField = nullptr;
  QuorlDetectorMessenger* fpDetectorMessenger = nullptr;
  NerisG4Builder fNerisBuilder;
  bool fOwnsMessenger = false;

  static G4Mutex fMutex;
  static std::list<QuorlDetectorConstruction*> fInstance;
};

#endif
