#ifndef G4SOLIDSTORE_HH
#define G4SOLIDSTORE_HH

#include <vector>

#include "G4VSolid.hh"

/// Every live solid, in creation order.
class G4SolidStore : public std::vector<G4VSolid*> {
 public:
  static G4SolidStore* GetInstance();
  static void Register(G4VSolid* pSolid);
  static void DeRegister(G4VSolid* pSolid);
  static void Clean();
  G4VSolid* GetSolid(const G4String& name, G4bool verbose = true) const;

 private:
  G4SolidStore() = default;
};

#endif
