#ifndef QUORLDETECTORMESSENGER_HH
#define QUORLDETECTORMESSENGER_HH

#include "G4UImessenger.hh"

class QuorlDetectorConstruction;
class G4UIdirectory;
class G4UIcmdWithADoubleAndUnit;
class G4UIcmdWithoutParameter;

/// The commands under "/vexmoor/": a uniform field and a maximum step for the detector
/// construction (neither changes a volume), and opening or closing the geometry.
class QuorlDetectorMessenger : public G4UImessenger {
 public:
  explicit QuorlDetectorMessenger(QuorlDetectorConstruction* detector);
  QuorlDetectorMessenger(const QuorlDetectorMessenger&) = delete;
  QuorlDetectorMessenger& operator=(const QuorlDetectorMessenger&) = delete;
  ~QuorlDetectorMessenger() override;

  void SetNewValue(G4UIcommand* command, G4String newValue) override;

 private:
  QuorlDetectorConstruction* myDetector;
  G4UIdirectory* vexmoorDir;
  G4UIdirectory* detDir;
  G4UIcmdWithADoubleAndUnit* FieldCmd;
  G4UIcmdWithADoubleAndUnit* StepMaxCmd;
  G4UIcmdWithoutParameter* OpenGeomCmd;
  G4UIcmdWithoutParameter* CloseGeomCmd;
};

#endif
