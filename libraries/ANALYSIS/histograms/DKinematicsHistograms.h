// DKinematicsHistograms: the momentum, angle, vertex and time histograms of one kind of particle,
// shared by every action that histograms particle kinematics (reconstructed combinations, detected
// particles, thrown particles).
//
// An action that histograms kinematics derives from DKinematicsBinning as well as from
// DAnalysisAction, so that its binning is public members (`dNumPBins`, `dMinP`, ...) that the code
// building it may change before Initialize. Each kind of particle gets one DKinematicsHists,
// booked in the current ROOT directory through the action's DHistogramMaker and filled from one
// DKinematicValues.
//
// The eight histograms, in booking order (title = the caller's title start + the axis part):
//   "Momentum"   TH1I ";p (GeV/c)"                      dNumPBins over [dMinP, dMaxP]
//   "Theta"      TH1I ";#theta#circ"                    dNumThetaBins over [dMinTheta, dMaxTheta]
//   "Phi"        TH1I ";#phi#circ"                      dNumPhiBins over [dMinPhi, dMaxPhi]
//   "PVsTheta"   TH2I ";#theta#circ;p (GeV/c)"          dNum2DThetaBins x dNum2DPBins
//   "PhiVsTheta" TH2I ";#theta#circ;#phi#circ"          dNum2DThetaBins x dNum2DPhiBins
//   "VertexZ"    TH1I ";Vertex-Z (cm)"                  dNumVertexZBins over [dMinVertexZ,
//   dMaxVertexZ] "VertexYVsX" TH2I ";Vertex-X (cm);Vertex-Y (cm)"    dNumVertexXYBins over
//   [dMinVertexXY, ...] twice "VertexT"    TH1I ";Vertex-T (ns)"                  dNumTBins over
//   [dMinT, dMaxT]
// BookAngles books the first five and BookVertex the last three, so that an action may book
// histograms of its own in between. Booking and filling need the caller to hold the ROOT lock.
#ifndef ANALYSIS_HISTOGRAMS_DKINEMATICSHISTOGRAMS_H
#define ANALYSIS_HISTOGRAMS_DKINEMATICSHISTOGRAMS_H

#include <string>

class DHistogramMaker;
class DKinematicData;
class TH1I;
class TH2I;

/// Binning of the kinematics histograms: GeV/c, degrees, cm, ns. The defaults are those of the
/// reconstructed-combination histograms; other actions set their own in their constructors.
struct DKinematicsBinning {
  unsigned int dNumPBins = 500;
  unsigned int dNumThetaBins = 560;
  unsigned int dNumPhiBins = 360;
  unsigned int dNumVertexZBins = 600;
  unsigned int dNumTBins = 200;
  unsigned int dNumVertexXYBins = 200;
  unsigned int dNum2DPBins = 250;
  unsigned int dNum2DThetaBins = 140;
  unsigned int dNum2DPhiBins = 180;
  double dMinT = -5.0;
  double dMaxT = 5.0;
  double dMinP = 0.0;
  double dMaxP = 10.0;
  double dMinTheta = 0.0;
  double dMaxTheta = 140.0;
  double dMinPhi = -180.0;
  double dMaxPhi = 180.0;
  double dMinVertexZ = 0.0;
  double dMaxVertexZ = 200.0;
  double dMinVertexXY = -5.0;
  double dMaxVertexXY = 5.0;
};

/// What the eight histograms show of one particle: p (GeV/c), polar angle and azimuth of the
/// momentum (degrees, azimuth in [-180, 180]), production point (cm) and time (ns).
struct DKinematicValues {
  double p = 0.0;
  double theta = 0.0;
  double phi = 0.0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double t = 0.0;

  static DKinematicValues Of(const DKinematicData& locParticle);
};

/// The eight histograms of one particle kind; null until booked. The histograms belong to their
/// ROOT directory.
struct DKinematicsHists {
  TH1I* dP = nullptr;
  TH1I* dTheta = nullptr;
  TH1I* dPhi = nullptr;
  TH2I* dPVsTheta = nullptr;
  TH2I* dPhiVsTheta = nullptr;
  TH1I* dVertexZ = nullptr;
  TH2I* dVertexYVsX = nullptr;
  TH1I* dVertexT = nullptr;

  /// Gets or creates "Momentum", "Theta", "Phi", "PVsTheta" and "PhiVsTheta" in the current
  /// directory, titled `locTitleStart` followed by each axis part.
  void BookAngles(const DHistogramMaker& locMaker, const std::string& locTitleStart,
                  const DKinematicsBinning& locBinning);
  /// Gets or creates "VertexZ", "VertexYVsX" and "VertexT" the same way.
  void BookVertex(const DHistogramMaker& locMaker, const std::string& locTitleStart,
                  const DKinematicsBinning& locBinning);
  void Book(const DHistogramMaker& locMaker, const std::string& locTitleStart,
            const DKinematicsBinning& locBinning) {
    BookAngles(locMaker, locTitleStart, locBinning);
    BookVertex(locMaker, locTitleStart, locBinning);
  }
  /// One entry in each booked histogram: p, phi, theta, (theta, p), (theta, phi), z, (x, y), t.
  void Fill(const DKinematicValues& locValues) const;
};

#endif  // ANALYSIS_HISTOGRAMS_DKINEMATICSHISTOGRAMS_H
