#ifndef G4MATERIALPROPERTYVECTOR_HH
#define G4MATERIALPROPERTYVECTOR_HH

#include <vector>

#include "globals.hh"

/// Values of a property at ascending photon energies, read by linear
/// interpolation and held constant beyond the ends.
class G4PhysicsFreeVector {
 public:
  G4PhysicsFreeVector() = default;
  G4PhysicsFreeVector(const std::vector<G4double>& energies, const std::vector<G4double>& values);
  void InsertValues(G4double energy, G4double value);
  G4double Value(G4double energy) const;
  G4double Energy(std::size_t index) const { return fEnergies[index]; }
  G4double operator[](std::size_t index) const { return fValues[index]; }
  std::size_t GetVectorLength() const { return fValues.size(); }
  G4double GetMaxValue() const;
  G4double GetMinValue() const;
  G4double GetMaxEnergy() const { return fEnergies.empty() ? 0 : fEnergies.back(); }
  G4double GetMinEnergy() const { return fEnergies.empty() ? 0 : fEnergies.front(); }

 private:
  std::vector<G4double> fEnergies, fValues;
};

using G4MaterialPropertyVector = G4PhysicsFreeVector;

#endif
