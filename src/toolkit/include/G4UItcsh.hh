#ifndef G4UITCSH_HH
#define G4UITCSH_HH

#include <deque>

#include "G4VUIshell.hh"

/// A line shell with a history of commands ("history", "!n", "!!").
class G4UItcsh : public G4VUIshell {
 public:
  G4UItcsh(const G4String& prompt = "%s> ", G4int maxhist = 100);
  ~G4UItcsh() override = default;
  G4bool GetCommandLine(G4String& line, const G4String& currentDirectory) override;
  void SetLsColor(G4int, G4int) {}

 private:
  std::deque<G4String> fHistory;
  G4int fMaxHistory;
  G4int fNumber = 0;
};

#endif
