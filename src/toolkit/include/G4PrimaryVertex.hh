#ifndef G4PRIMARYVERTEX_HH
#define G4PRIMARYVERTEX_HH

#include <memory>
#include <vector>

#include "G4PrimaryParticle.hh"

/// A point (mm) and time (ns) where primary particles start; owns them.
class G4PrimaryVertex {
 public:
  G4PrimaryVertex() = default;
  G4PrimaryVertex(G4double x0, G4double y0, G4double z0, G4double t0)
      : X0(x0), Y0(y0), Z0(z0), T0(t0) {}
  G4PrimaryVertex(G4ThreeVector xyz0, G4double t0)
      : X0(xyz0.x()), Y0(xyz0.y()), Z0(xyz0.z()), T0(t0) {}
  virtual ~G4PrimaryVertex() = default;

  G4ThreeVector GetPosition() const { return G4ThreeVector(X0, Y0, Z0); }
  void SetPosition(G4double x0, G4double y0, G4double z0) {
    X0 = x0;
    Y0 = y0;
    Z0 = z0;
  }
  G4double GetX0() const { return X0; }
  G4double GetY0() const { return Y0; }
  G4double GetZ0() const { return Z0; }
  G4double GetT0() const { return T0; }
  void SetT0(G4double t0) { T0 = t0; }
  G4int GetNumberOfParticle() const { return G4int(fParticles.size()); }
  void SetPrimary(G4PrimaryParticle* pp) { fParticles.emplace_back(pp); }
  G4PrimaryParticle* GetPrimary(G4int i = 0) const {
    return i >= 0 && i < GetNumberOfParticle() ? fParticles[i].get() : nullptr;
  }

 private:
  G4double X0 = 0, Y0 = 0, Z0 = 0, T0 = 0;
  std::vector<std::unique_ptr<G4PrimaryParticle>> fParticles;
};

#endif
