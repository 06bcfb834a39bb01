#ifndef G4FIELD_HH
#define G4FIELD_HH

#include "G4Types.hh"

/// A field evaluated at (x, y, z, t); the layer's field units.
class G4Field {
 public:
  G4Field(G4bool gravityOn = false) : fGravityActive(gravityOn) {}
  G4Field(const G4Field&) = default;
  virtual ~G4Field() = default;
  G4Field& operator=(const G4Field&) = default;
  virtual void GetFieldValue(const G4double Point[4], G4double* fieldArr) const = 0;
  virtual G4bool DoesFieldChangeEnergy() const = 0;
  virtual G4Field* Clone() const;
  G4bool IsGravityActive() const { return fGravityActive; }
  void SetGravityActive(G4bool OnOffFlag) { fGravityActive = OnOffFlag; }

 private:
  G4bool fGravityActive;
};

#endif
