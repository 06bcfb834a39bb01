#ifndef G4PARTICLEDEFINITION_HH
#define G4PARTICLEDEFINITION_HH

#include "globals.hh"

/// A particle species: name, mass, width, charge (units of eplus), PDG code.
class G4ParticleDefinition {
 public:
  G4ParticleDefinition(const G4String& aName, G4double mass, G4double width, G4double charge,
                       G4int iSpin, G4int iParity, G4int iConjugation, G4int iIsospin,
                       G4int iIsospin3, G4int gParity, const G4String& pType, G4int lepton,
                       G4int baryon, G4int encoding, G4bool stable, G4double lifetime,
                       void* decaytable, G4bool shortlived = false, const G4String& subType = "",
                       G4int anti_encoding = 0, G4double magneticMoment = 0.0);
  virtual ~G4ParticleDefinition() = default;
  G4ParticleDefinition(const G4ParticleDefinition&) = delete;
  G4ParticleDefinition& operator=(const G4ParticleDefinition&) = delete;

  const G4String& GetParticleName() const { return theParticleName; }
  G4double GetPDGMass() const { return thePDGMass; }
  G4double GetPDGWidth() const { return thePDGWidth; }
  G4double GetPDGCharge() const { return thePDGCharge; }
  G4double GetPDGSpin() const { return thePDGiSpin * 0.5; }
  G4int GetPDGEncoding() const { return thePDGEncoding; }
  G4int GetAntiPDGEncoding() const { return theAntiPDGEncoding; }
  const G4String& GetParticleType() const { return theParticleType; }
  const G4String& GetParticleSubType() const { return theParticleSubType; }
  G4int GetLeptonNumber() const { return theLeptonNumber; }
  G4int GetBaryonNumber() const { return theBaryonNumber; }
  G4bool GetPDGStable() const { return thePDGStable; }
  G4double GetPDGLifeTime() const { return thePDGLifeTime; }
  G4bool IsShortLived() const { return fShortLivedFlag; }
  G4double GetPDGMagneticMoment() const { return thePDGMagneticMoment; }

 private:
  G4String theParticleName;
  G4double thePDGMass, thePDGWidth, thePDGCharge;
  G4int thePDGiSpin;
  G4String theParticleType, theParticleSubType;
  G4int thePDGEncoding, theAntiPDGEncoding;
  G4int theLeptonNumber, theBaryonNumber;
  G4bool thePDGStable;
  G4double thePDGLifeTime;
  G4bool fShortLivedFlag;
  G4double thePDGMagneticMoment;
};

#endif
