#include "QuorlPhysicsList.hh"

#include <MOTA/JFatalError.h>

#include <cstdlib>

#include "G4ParallelWorldPhysics.hh"
#include "G4ios.hh"
#include "QuorlDetectorConstruction.hh"

QuorlPhysicsList::QuorlPhysicsList(const QuorlDetectorConstruction* detector) : QGSP_FTFP_BERT(1) {
  if (detector == nullptr) detector = QuorlDetectorConstruction::GetInstance();
  if (detector == nullptr) {
    throw mota::JFatalError(
        "QuorlPhysicsList constructor error - cannot construct QuorlPhysicsList until the "
        "detector geometry has been constructed, aborting.",
        1);
  }
  for (int p = 1; p <= detector->GetParallelWorldCount(); ++p) {
    RegisterPhysics(new G4ParallelWorldPhysics(detector->GetParallelWorldName(p), true));
  }
}
