#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/DKinematicsHistograms.h>
#include <DKinematicData.h>

#include <TH1I.h>
#include <TH2I.h>

#include <cmath>

namespace {
/// Radians to degrees as the histograms' axes read: angle x 180 / pi.
double Degrees(double locRadians) {
  return locRadians * 180.0 / M_PI;
}
}  // namespace

DKinematicValues DKinematicValues::Of(const DKinematicData& locParticle) {
  DKinematicValues locValues;
  const DVector3& locMomentum = locParticle.momentum();
  locValues.p = locMomentum.Mag();
  locValues.theta = Degrees(locMomentum.Theta());
  locValues.phi = Degrees(locMomentum.Phi());
  locValues.x = locParticle.position().X();
  locValues.y = locParticle.position().Y();
  locValues.z = locParticle.position().Z();
  locValues.t = locParticle.time();
  return locValues;
}

void DKinematicsHists::BookAngles(const DHistogramMaker& locMaker, const std::string& locTitleStart,
                                  const DKinematicsBinning& b) {
  dP = locMaker.Book1D("Momentum", locTitleStart + ";p (GeV/c)", b.dNumPBins, b.dMinP, b.dMaxP);
  dTheta = locMaker.Book1D("Theta", locTitleStart + ";#theta#circ", b.dNumThetaBins, b.dMinTheta,
                           b.dMaxTheta);
  dPhi = locMaker.Book1D("Phi", locTitleStart + ";#phi#circ", b.dNumPhiBins, b.dMinPhi, b.dMaxPhi);
  dPVsTheta =
      locMaker.Book2D("PVsTheta", locTitleStart + ";#theta#circ;p (GeV/c)", b.dNum2DThetaBins,
                      b.dMinTheta, b.dMaxTheta, b.dNum2DPBins, b.dMinP, b.dMaxP);
  dPhiVsTheta =
      locMaker.Book2D("PhiVsTheta", locTitleStart + ";#theta#circ;#phi#circ", b.dNum2DThetaBins,
                      b.dMinTheta, b.dMaxTheta, b.dNum2DPhiBins, b.dMinPhi, b.dMaxPhi);
}

void DKinematicsHists::BookVertex(const DHistogramMaker& locMaker, const std::string& locTitleStart,
                                  const DKinematicsBinning& b) {
  dVertexZ = locMaker.Book1D("VertexZ", locTitleStart + ";Vertex-Z (cm)", b.dNumVertexZBins,
                             b.dMinVertexZ, b.dMaxVertexZ);
  dVertexYVsX = locMaker.Book2D("VertexYVsX", locTitleStart + ";Vertex-X (cm);Vertex-Y (cm)",
                                b.dNumVertexXYBins, b.dMinVertexXY, b.dMaxVertexXY,
                                b.dNumVertexXYBins, b.dMinVertexXY, b.dMaxVertexXY);
  dVertexT =
      locMaker.Book1D("VertexT", locTitleStart + ";Vertex-T (ns)", b.dNumTBins, b.dMinT, b.dMaxT);
}

void DKinematicsHists::Fill(const DKinematicValues& v) const {
  if (dP) dP->Fill(v.p);
  if (dPhi) dPhi->Fill(v.phi);
  if (dTheta) dTheta->Fill(v.theta);
  if (dPVsTheta) dPVsTheta->Fill(v.theta, v.p);
  if (dPhiVsTheta) dPhiVsTheta->Fill(v.theta, v.phi);
  if (dVertexZ) dVertexZ->Fill(v.z);
  if (dVertexYVsX) dVertexYVsX->Fill(v.x, v.y);
  if (dVertexT) dVertexT->Fill(v.t);
}
