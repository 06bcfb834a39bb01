#ifndef BCAL_DBCALCLUMP_H
#define BCAL_DBCALCLUMP_H

#include <MOTA/JObject.h>

#include <vector>

class DBCALHit;

/// Calibrated barrel hits of both ends in a run of neighbouring sectors of the azimuthal ring
/// around an energy maximum. AnalyzeClump builds energy profiles over 60 sectors centred on
/// the maximum (sector g in bin g - c + 20), fits a Gaussian to each end's profile for the
/// azimuth, and appends one energy, mean time, position along the modules (from the upstream
/// end) and azimuth to the four result lists.
///
/// Sector index g = 4 (module - 1) + (sector - 1), 0 to 191, on a closed ring; layer index
/// k = layer - 1. The clump neither owns nor associates its hits.
class DBCALClump : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALClump)

  static constexpr int kSectors = 192;
  static constexpr int kBins = 60;
  static constexpr int kCentreBin = 20;

  DBCALClump(std::vector<const DBCALHit*> HitsU, std::vector<const DBCALHit*> HitsD);

  void resetProfiles();
  /// Sector energies of the upstream and downstream hits, by sector index.
  void fillArrays(float EU[kSectors], float ED[kSectors]) const;
  void AnalyzeClump();

  std::vector<const DBCALHit*> HitsU;
  std::vector<const DBCALHit*> HitsD;
  /// One entry per pair of hits at both ends of one cell:
  std::vector<float> MeanTime;   ///< ns, the light's emission time
  std::vector<float> DeltaTime;  ///< cm, half the time difference times the light velocity
  std::vector<int> Sector;       ///< sector index g
  std::vector<int> Layer;        ///< layer index k
  double ProfileU[kBins] = {};
  double ProfileD[kBins] = {};
  double ProfileMT[kBins] = {};
  double ProfileTD[kBins] = {};
  std::vector<float> ClumpE;    ///< GeV
  std::vector<float> ClumpMT;   ///< ns
  std::vector<float> ClumpPos;  ///< cm from the upstream end
  std::vector<float> ClumpPhi;  ///< rad, not wrapped

 private:
  /// Profile position of one end, in bins: the Gaussian mean near the centre bin.
  double FitPosition(const double profile[kBins], int sectors, const char* no_data) const;
};

#endif
