#ifndef QUORLRUNACTION_HH
#define QUORLRUNACTION_HH

#include <vector>

#include "G4RotationMatrix.hh"
#include "G4Threading.hh"
#include "G4UserRunAction.hh"

class G4VPhysicalVolume;

/// Prints the run banner and, on a worker, gives every division volume a rotation matrix of
/// its own for the run: the division parameterisation overwrites that matrix in place for
/// each cell, so no two threads may share one. At the end of the run each volume gets back the
/// rotation it had before, and the run's matrices are deleted.
class QuorlRunAction : public G4UserRunAction {
 public:
  QuorlRunAction() = default;
  QuorlRunAction(const QuorlRunAction& src);
  QuorlRunAction& operator=(const QuorlRunAction&) = delete;
  ~QuorlRunAction() override;

  void BeginOfRunAction(const G4Run* run) override;
  void EndOfRunAction(const G4Run* run) override;

 private:
  std::vector<G4RotationMatrix*> usedRmatrix;
  /// Per installed matrix: the volume and the rotation it carried before the run.
  std::vector<std::pair<G4VPhysicalVolume*, G4RotationMatrix*>> fRestore;
  static G4Mutex fMutex;
};

#endif
