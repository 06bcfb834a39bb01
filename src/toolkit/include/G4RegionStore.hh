#ifndef G4REGIONSTORE_HH
#define G4REGIONSTORE_HH

#include <vector>

#include "G4Region.hh"

/// Every live region, in creation order.
class G4RegionStore : public std::vector<G4Region*> {
 public:
  static G4RegionStore* GetInstance();
  static void Register(G4Region* pRegion);
  static void DeRegister(G4Region* pRegion);
  G4Region* GetRegion(const G4String& name, G4bool verbose = true) const;
  /// The region of that name, made when there is none.
  G4Region* FindOrCreateRegion(const G4String& name);

 private:
  G4RegionStore() = default;
};

#endif
