#include <TRACKING/finding/DFinderServices.h>

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JCalibration.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DParticleID.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TH2F.h>
#include <TROOT.h>

#include <map>
#include <string>
#include <vector>

namespace finder_services {

double ReadTargetZ(DApplication& app, unsigned int run) {
  double target_z = 0.0;
  std::map<std::string, double> target;
  mota::JCalibration* calibration = app.GetJCalibration(run);
  if (!calibration || calibration->Get("TARGET/target_parms", target)) {
    app.GetDGeometry(run)->GetTargetZ(target_z);
    return target_z;
  }
  auto entry = target.find("TARGET_Z_POSITION");
  return entry == target.end() ? 0.0 : entry->second;
}

TH2F* FindOrMakeHistogram(const char* name, const char* title, int nx, double x1, double x2, int ny,
                          double y1, double y2, const char* xtitle, const char* ytitle) {
  if (auto* existing = dynamic_cast<TH2F*>(gROOT->FindObject(name))) return existing;
  auto* histogram = new TH2F(name, title, nx, x1, x2, ny, y1, y2);
  if (xtitle) histogram->SetXTitle(xtitle);
  if (ytitle) histogram->SetYTitle(ytitle);
  return histogram;
}

void SetHitPatterns(const DParticleID& pid, DTrackCandidate* can) {
  std::vector<const DCDCTrackHit*> cdchits;
  can->Get(cdchits, "DCDCTrackHit", 1000000);
  std::vector<const DFDCPseudo*> fdchits;
  can->Get(fdchits, "DFDCPseudo", 1000000);
  can->dCDCRings = pid.Get_CDCRingBitPattern(cdchits);
  can->dFDCPlanes = pid.Get_FDCPlaneBitPattern(fdchits);
}

unsigned int Locate(const std::vector<double>& xx, double x) {
  const int n = static_cast<int>(xx.size());
  if (x == xx[0]) return 0;
  if (x == xx[static_cast<size_t>(n - 1)]) return static_cast<unsigned int>(n - 2);
  int jl = -1;
  int ju = n;
  const bool ascending = xx[static_cast<size_t>(n - 1)] >= xx[0];
  while (ju - jl > 1) {
    const int jm = (ju + jl) >> 1;
    if ((x >= xx[static_cast<size_t>(jm)]) == ascending)
      jl = jm;
    else
      ju = jm;
  }
  return static_cast<unsigned int>(jl);
}

double DriftDistance(const std::vector<double>& table, double t) {
  constexpr double kMaxDriftDistance = 0.78;  ///< cm
  constexpr double kTableStep = 0.01;         ///< cm
  if (table.empty()) return 0.0;
  if (t > table.back()) return kMaxDriftDistance;
  if (!(t > 0.0)) return 0.0;
  const unsigned int i = Locate(table, t);
  if (i >= table.size() - 1) return 0.0;
  return kTableStep * (i + (t - table[i]) / (table[i + 1] - table[i]));
}

}  // namespace finder_services
