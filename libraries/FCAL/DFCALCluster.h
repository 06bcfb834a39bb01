#ifndef FCAL_DFCALCLUSTER_H
#define FCAL_DFCALCLUSTER_H

#include <DVector3.h>
#include <MOTA/JObject.h>

#include <vector>

/// An island cluster of forward-calorimeter hits. A hit may belong to several clusters, each
/// holding a fraction of its energy in proportion to the energy that the cluster's shower
/// profile expects in that block.
///
/// While the clustering runs, the cluster refers to the event's hit list by index (`fHit`,
/// `fHitf`) and holds, for every hit of that list, the energy its profile expects there and
/// the most it allows (`fEexpected`, `fEallowed`). The accessors that take a hit list serve
/// only then; a finished cluster carries copies of its hits in `my_hits`.
class DFCALCluster : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFCALCluster)

  /// One hit of the event as the clustering sees it.
  struct userhit_t {
    mota::oid_t id = 0;  ///< identifier of the DFCALHit
    int ch = 0;          ///< channel of the block
    float x = 0.0f;      ///< block centre, cm
    float y = 0.0f;
    float E = 0.0f;  ///< GeV
    float t = 0.0f;  ///< ns
    float intOverPeak = 0.0f;
  };
  /// The event's hits, by decreasing energy.
  struct userhits_t {
    int nhits = 0;
    std::vector<userhit_t> hit;
  };
  /// A hit as a finished cluster keeps it; `E` is the cluster's share of the hit's energy.
  struct DFCALClusterHit_t {
    mota::oid_t id = 0;
    int ch = 0;
    float x = 0.0f;
    float y = 0.0f;
    float E = 0.0f;
    float t = 0.0f;
    float intOverPeak = 0.0f;
  };

  /// A cluster without hits for an event of `nhits` hits.
  explicit DFCALCluster(int nhits = 0);

  /// Appends hit `ihit` of the event's list with the fraction `frac` of its energy; 1 (and
  /// nothing added) for a negative index or a cluster already holding every hit of the list.
  int addHit(int ihit, double frac);
  void resetClusterHits() { fNhits = 0; }
  /// Recomputes energy, seed, centroid and spreads from the cluster's hits, and the profile at
  /// every hit of the list when anything changed by more than 1 MeV or 1 mm. `fcalFaceZ` is
  /// the face's z measured from the target centre. True when anything changed.
  bool update(const userhits_t& hitList, double fcalFaceZ);
  /// The energy that the cluster's profile expects at hit `ihit`, and the most it allows there.
  void shower_profile(const userhits_t& hitList, int ihit, double& Eallowed, double& Eexpected,
                      double fcalMidplaneZ) const;
  /// Copies the cluster's hits into `my_hits`.
  void saveHits(const userhits_t& hits);

  double getEnergy() const { return fEnergy; }
  double getEmax() const { return fEmax; }
  double getTime() const { return fTime; }
  double getTimeMaxE() const { return fTimeMaxE; }
  double getTimeEWeight() const { return fTimeEWeight; }
  DVector3 getCentroid() const { return fCentroid; }
  double getRMS() const { return fRMS; }
  double getRMS_t() const { return fRMS_t; }
  double getRMS_x() const { return fRMS_x; }
  double getRMS_y() const { return fRMS_y; }
  double getRMS_u() const { return fRMS_u; }
  double getRMS_v() const { return fRMS_v; }
  int getHits() const { return fNhits; }
  const std::vector<DFCALClusterHit_t>& GetHits() const { return my_hits; }
  unsigned int GetNHits() const { return static_cast<unsigned int>(my_hits.size()); }
  double getEexpected(int i) const;
  double getEallowed(int i) const;

  /// Fields of the event hit behind the cluster's i-th hit; 0 (and -1 for the energy) when i
  /// lies beyond the cluster's or the list's hits.
  mota::oid_t getHitID(const userhits_t* hitList, int i) const;
  int getHitCh(const userhits_t* hitList, int i) const;
  double getHitX(const userhits_t* hitList, int i) const;
  double getHitY(const userhits_t* hitList, int i) const;
  double getHitT(const userhits_t* hitList, int i) const;
  double getHitIntOverPeak(const userhits_t* hitList, int i) const;
  /// The cluster's share of the hit's energy.
  double getHitE(const userhits_t* hitList, int i) const;

  void toStrings(Row& rows) const override;

  double fEnergy = 0.0;       ///< GeV
  double fTime = 0.0;         ///< ns, of the seed
  double fTimeMaxE = 0.0;     ///< ns, of the seed, updated with fEmax
  double fTimeEWeight = 0.0;  ///< ns, energy-weighted mean
  double fEmax = 0.0;         ///< GeV, full energy of the seed hit
  DVector3 fCentroid;         ///< cm: energy-weighted x and y, the face's z
  double fRMS = 0.0;          ///< cm, radial spread
  double fRMS_t = 0.0;        ///< ns
  double fRMS_x = 0.0;        ///< cm
  double fRMS_y = 0.0;
  double fRMS_u = 0.0;  ///< cm, along the direction from the beam line to the centroid
  double fRMS_v = 0.0;  ///< cm, across it
  int m_nFcalHits = 0;  ///< size of the event's hit list
  int fNhits = 0;
  std::vector<int> fHit;           ///< index in the event's list of each cluster hit
  std::vector<double> fHitf;       ///< fraction of that hit's energy in the cluster
  std::vector<double> fEexpected;  ///< GeV, for each hit of the event's list
  std::vector<double> fEallowed;   ///< GeV, for each hit of the event's list
  std::vector<DFCALClusterHit_t> my_hits;

 private:
  /// The parts of the shower profile that depend on the cluster alone.
  struct Profile {
    double X, Y;            ///< centroid, cm
    double u0;              ///< its distance from the beam line, cm
    double cosPhi, sinPhi;  ///< its azimuth
    double uVar, vVar;      ///< cm^2
    double uTail, vTail;    ///< cm
  };
  Profile ProfileAt(double fcalMidplaneZ) const;
  void Evaluate(const Profile& profile, const userhit_t& hit, double& Eallowed,
                double& Eexpected) const;

  bool HitInRange(const userhits_t* hitList, int i) const {
    return hitList && i >= 0 && i < fNhits && i < hitList->nhits;
  }
};

#endif
