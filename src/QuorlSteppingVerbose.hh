#ifndef QUORLSTEPPINGVERBOSE_HH
#define QUORLSTEPPINGVERBOSE_HH

#include "G4SteppingVerbose.hh"
#include "G4Threading.hh"

#include "G4VTouchable.hh"

/// The stepping printout: one line per step (and one at the start of each track) whose volume
/// column names the volume that holds the material at the point (the path finder's choice
/// under layered mass geometry). Each printout runs under one class-wide lock, so the lines of
/// different threads never interleave; the stream's precision is restored afterwards.
class QuorlSteppingVerbose : public G4SteppingVerbose {
 public:
  QuorlSteppingVerbose() = default;
  QuorlSteppingVerbose(const QuorlSteppingVerbose&) : G4SteppingVerbose() {}
  ~QuorlSteppingVerbose() override = default;

  G4VSteppingVerbose* Clone() override { return new QuorlSteppingVerbose; }
  void StepInfo() override;
  void TrackingStarted() override;

 private:
  void PrintHeader(const char* stepTitle) const;
  void PrintColumns(const G4VTouchable* touchable) const;
  static G4Mutex fMutex;
};

#endif
