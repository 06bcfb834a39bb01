#ifndef G4VVISMANAGER_HH
#define G4VVISMANAGER_HH

class G4Event;

/// What the run manager tells the visualisation: each finished event (from any worker thread)
/// and the end of each run (on the master). Null when there is no visualisation.
class G4VVisManager {
 public:
  virtual ~G4VVisManager() = default;
  static G4VVisManager* GetConcreteInstance() { return fpConcreteInstance; }
  /// Called from the thread that processed the event; must be safe from several at once.
  virtual void EndOfEvent(const G4Event* event) = 0;
  virtual void BeginOfRun() = 0;
  virtual void EndOfRun() = 0;

 protected:
  static void SetConcreteInstance(G4VVisManager* instance) { fpConcreteInstance = instance; }

 private:
  static G4VVisManager* fpConcreteInstance;
};

#endif
