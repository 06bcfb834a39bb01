#ifndef G4MULTINAVIGATOR_HH
#define G4MULTINAVIGATOR_HH

#include "G4Navigator.hh"

/// The navigators of every registered world as one: a step ends at the
/// nearest boundary of any world; locating moves every world.
class G4MultiNavigator : public G4Navigator {
 public:
  G4MultiNavigator() = default;
  ~G4MultiNavigator() override = default;

  G4double ComputeStep(const G4ThreeVector& pGlobalPoint, const G4ThreeVector& pDirection,
                       const G4double pCurrentProposedStepLength, G4double& pNewSafety) override;
  G4double ComputeStepWithoutSafety(const G4ThreeVector& pGlobalPoint,
                                    const G4ThreeVector& pDirection,
                                    const G4double pCurrentProposedStepLength) override;
  G4VPhysicalVolume* LocateGlobalPointAndSetup(const G4ThreeVector& point,
                                               const G4ThreeVector* direction = nullptr,
                                               const G4bool pRelativeSearch = true,
                                               const G4bool ignoreDirection = true) override;
  void LocateGlobalPointWithinVolume(const G4ThreeVector& position) override;
  void DeferStepWithoutSafety(const G4ThreeVector& p, const G4ThreeVector& v,
                              G4double length) override;
  /// Takes the navigators of the calling thread's transportation manager.
  void PrepareNavigators();
  G4Navigator* GetNavigator(G4int n) const;

 private:
  std::vector<G4Navigator*> fNavigators;
};

#endif
