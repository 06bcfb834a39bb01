#ifndef G4VISCOMMANDSMESSENGER_HH
#define G4VISCOMMANDSMESSENGER_HH

#include <functional>
#include <memory>
#include <vector>

#include "G4UImessenger.hh"

class G4VisManager;
class G4UIcommand;
class G4UIdirectory;

/// The "/vis/" commands: open a viewer, draw a volume, viewpoint, zoom, style, section,
/// cutaway, trajectories, picking, export, and the few settings around them. Each command
/// takes its words as they come; a wrong value is reported and changes nothing.
class G4VisCommandsMessenger : public G4UImessenger {
 public:
  using Words = std::vector<G4String>;
  using Handler = std::function<void(const Words&)>;

  explicit G4VisCommandsMessenger(G4VisManager& manager);
  ~G4VisCommandsMessenger() override;
  void SetNewValue(G4UIcommand* command, G4String newValues) override;

 private:
  struct Entry {
    std::unique_ptr<G4UIcommand> command;
    Handler handler;
  };
  void Add(const char* path, const char* guidance, Handler handler);
  G4VisManager& fManager;
  std::vector<std::unique_ptr<G4UIdirectory>> fDirectories;
  std::vector<Entry> fEntries;
};

#endif
