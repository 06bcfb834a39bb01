#ifndef QUORLPRIMARYGENERATORACTION_HH
#define QUORLPRIMARYGENERATORACTION_HH

#include <fstream>
#include <vector>

#include "G4Threading.hh"
#include "G4ThreeVector.hh"
#include "G4VUserPrimaryGeneratorAction.hh"

class G4Event;
class G4ParticleDefinition;
class G4ParticleTable;
class CobremsGenerator;
class QuorlParticleGun;
namespace zohm_s {
class istream;
class ZOHM;
}  // namespace zohm_s

/// The primary generator: each event takes its primaries from the next record of a
/// simulation-event file (card INFILE or INFI), from one coherent-bremsstrahlung beam photon
/// (card BEAM), or from a single-particle gun (card KINE), in that order of precedence. The
/// source is chosen from the cards by the first generator object of the process.
///
/// One object exists per worker thread, but all state is class-wide and guarded by one mutex,
/// held for the whole generation of an event: file records are consumed once each, in the order
/// in which threads ask for events. Lengths are in mm and times in ns. A configuration error
/// ends the process with status -1 after one line on the error stream.
class QuorlPrimaryGeneratorAction : public G4VUserPrimaryGeneratorAction {
 public:
  enum source_type_t {
    SOURCE_TYPE_NONE = 0,
    SOURCE_TYPE_PARTICLE_GUN = 1,
    SOURCE_TYPE_COBREMS_GEN = 2,
    SOURCE_TYPE_ZOHM = 3
  };

  struct single_particle_gun_t {
    int geantType = 0;
    int pdgType = 0;
    G4ParticleDefinition* partDef = nullptr;
    G4ThreeVector pos;      ///< mm
    double mom = 0;         ///< MeV/c
    double theta = 0;       ///< rad
    double phi = 0;         ///< rad
    double deltaR = 0;      ///< mm, radius of the vertex disk
    double deltaZ = 0;      ///< mm, full length along z
    double deltaMom = 0;    ///< MeV/c, full width
    double deltaTheta = 0;  ///< rad, full width
    double deltaPhi = 0;    ///< rad, full width
  };

  /// A table for inverse-transform sampling of one variable, with the running statistics of
  /// the rejection step that corrects its candidates.
  struct ImportanceSampler {
    std::vector<double> randvar;
    std::vector<double> density;
    std::vector<double> integral;
    double Psum = 0;
    double Pcut = 1.0;
    double Pmax = 0;
    int Nfailed = 0;
    int Npassed = 0;
    /// A value drawn from the table for the uniform deviate u, and its density there.
    void Draw(double u, double& value, double& pdf) const;
  };

  QuorlPrimaryGeneratorAction();
  QuorlPrimaryGeneratorAction(const QuorlPrimaryGeneratorAction& src);
  QuorlPrimaryGeneratorAction& operator=(const QuorlPrimaryGeneratorAction& src);
  ~QuorlPrimaryGeneratorAction() override;

  void GeneratePrimaries(G4Event* event) override;
  void GeneratePrimariesZOHM(G4Event* event);
  void GeneratePrimariesCobrems(G4Event* event);
  void GeneratePrimariesParticleGun(G4Event* event);
  /// One beam photon as a primary vertex of the event; t0 (ns) is its time at the target centre.
  void GenerateBeamPhoton(G4Event* event, double t0);

  int ConvertGeant3ToPdg(int geantType) const;
  double getBeamBucketPeriod(int runno = 0);
  void prepareCobremsImportanceSamplingPDFs();

  static void setTargetCenterZ(double z) { fTargetCenterZ = z; }
  static void setTargetLength(double length) { fTargetLength = length; }
  static void setBeamDiameter(double d) { fBeamDiameter = d; }
  static void setBeamBucketPeriod(double period) { fBeamBucketPeriod = period; }
  static void setL1triggerTimeSigma(double sigma) { fL1triggerTimeSigma = sigma; }
  static void setBeamStartZ(double z) { fBeamStartZ = z; }
  static double getTargetCenterZ() { return fTargetCenterZ; }
  static double getTargetLength() { return fTargetLength; }
  static double getBeamDiameter() { return fBeamDiameter; }
  static double getL1triggerTimeSigma() { return fL1triggerTimeSigma; }
  /// z of the beam's start, cm.
  static double getBeamStartZcm() { return fBeamStartZ / 10; }
  static int getEventCount() { return fEventCount; }
  static source_type_t getSourceType() { return fSourceType; }
  /// The sampling tables, read-only, for inspection.
  static const ImportanceSampler& getCoherentPDFx() { return fCoherentPDFx; }
  static const ImportanceSampler& getIncoherentPDFlogx() { return fIncoherentPDFlogx; }
  static const ImportanceSampler& getIncoherentPDFy() { return fIncoherentPDFy; }
  static const CobremsGenerator* getCobremsGenerator() { return fCobremsGenerator; }
  static const single_particle_gun_t& getGunParticle() { return fGunParticle; }
  static double getBeamBackgroundRate() { return fBeamBackgroundRate; }

 private:
  void SetUpSource();
  void SetUpEventFile(const std::string& path);
  void SetUpBeam();
  void SetUpParticleGun();
  /// One coherent or incoherent photon: energy fraction x, azimuth, theta2 in (me/E0)^2 and
  /// linear polarisation.
  void DrawCoherentPhoton(double& x, double& phi, double& theta2, double& polarization);
  void DrawIncoherentPhoton(double& x, double& phi, double& theta2, double& polarization);
  void JitterCrystal();
  /// A uniform point (x, y) of the disk of the given diameter about the axis.
  static void DiskPoint(double diameter, double& x, double& y);
  /// The primary vertices of a record's vertices; returns the number of particles added.
  int AddRecordVertices(G4Event* event, zohm_s::ZOHM& record);

  static int instanceCount;
  static source_type_t fSourceType;
  static std::ifstream* fZOHMinfile;
  static zohm_s::istream* fZOHMistream;
  static CobremsGenerator* fCobremsGenerator;
  static G4ParticleTable* fParticleTable;
  static QuorlParticleGun* fParticleGun;
  static single_particle_gun_t fGunParticle;
  static double fBeamBucketPeriod;
  static double fBeamBackgroundRate;
  static double fBeamBackgroundGateStart;
  static double fBeamBackgroundGateStop;
  static double fL1triggerTimeSigma;
  static double fBeamStartZ;
  static int fEventCount;
  static double fTargetCenterZ;
  static double fTargetLength;
  static double fBeamDiameter;
  static ImportanceSampler fCoherentPDFx;
  static ImportanceSampler fIncoherentPDFlogx;
  static ImportanceSampler fIncoherentPDFy;
  static double fIncoherentPDFtheta02;
  /// Integrated coherent and incoherent rates over the sampled range of x, per electron: they
  /// share out the photons between the two processes.
  static double fCoherentRate;
  static double fIncoherentRate;
  /// An upper bound of the coherent rate 2 pi dN/dx dphi over x and the crystal's jitter.
  static double fCoherentRateBound;
  static G4Mutex fMutex;
};

#endif
