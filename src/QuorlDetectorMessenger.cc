#include "QuorlDetectorMessenger.hh"

#include "G4GeometryManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithoutParameter.hh"
#include "G4UIdirectory.hh"
#include "QuorlDetectorConstruction.hh"

QuorlDetectorMessenger::QuorlDetectorMessenger(QuorlDetectorConstruction* detector)
    : myDetector(detector) {
  vexmoorDir = new G4UIdirectory("/vexmoor/", true);
  vexmoorDir->SetGuidance("UI commands specific to vexmoor");
  detDir = new G4UIdirectory("/vexmoor/det/", true);
  detDir->SetGuidance("detector control");

  FieldCmd = new G4UIcmdWithADoubleAndUnit("/vexmoor/det/setField", this);
  FieldCmd->SetGuidance("Define magnetic field.");
  FieldCmd->SetGuidance("Magnetic field will be in z direction.");
  FieldCmd->SetParameterName("Bz", false);
  FieldCmd->SetUnitCategory("Magnetic flux density");
  FieldCmd->AvailableForStates(G4State_PreInit, G4State_Idle);

  StepMaxCmd = new G4UIcmdWithADoubleAndUnit("/vexmoor/det/stepMax", this);
  StepMaxCmd->SetGuidance("Define a step max");
  StepMaxCmd->SetParameterName("stepMax", false);
  StepMaxCmd->SetUnitCategory("Length");
  StepMaxCmd->AvailableForStates(G4State_Idle);

  OpenGeomCmd = new G4UIcmdWithoutParameter("/vexmoor/openGeometry", this);
  OpenGeomCmd->SetGuidance("Re-open the geometry.");
  OpenGeomCmd->SetGuidance("This command is only needed if the geometry has already been closed.");
  OpenGeomCmd->AvailableForStates(G4State_Idle);

  CloseGeomCmd = new G4UIcmdWithoutParameter("/vexmoor/closeGeometry", this);
  CloseGeomCmd->SetGuidance("Explicitly close the geometry.");
  CloseGeomCmd->AvailableForStates(G4State_Idle);
}

QuorlDetectorMessenger::~QuorlDetectorMessenger() {
  delete FieldCmd;
  delete StepMaxCmd;
  delete OpenGeomCmd;
  delete CloseGeomCmd;
  delete detDir;
  delete vexmoorDir;
}

void QuorlDetectorMessenger::SetNewValue(G4UIcommand* command, G4String newValue) {
  if (command == FieldCmd) {
    myDetector->SetUniformField(FieldCmd->GetNewDoubleValue(newValue) / tesla);
  } else if (command == StepMaxCmd) {
    myDetector->SetMaxStep(StepMaxCmd->GetNewDoubleValue(newValue) / mm);
  } else if (command == OpenGeomCmd) {
    G4GeometryManager::GetInstance()->OpenGeometry();
  } else if (command == CloseGeomCmd) {
    G4GeometryManager::GetInstance()->CloseGeometry(true, false);
  }
}
