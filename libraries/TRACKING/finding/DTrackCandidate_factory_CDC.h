// DTrackCandidate_factory_CDC: track candidates from the central drift chamber alone (tag "CDC").
//
// The chamber has 28 rings of straws in 7 super layers of 4 rings; super layers 1, 4 and 7 are
// axial, 2 and 6 stereo of one orientation, 3 and 5 of the other. Per event the finder wraps
// the chamber's track hits in per-hit records sorted by super layer, builds runs of adjacent hit
// straws in each ring (ring seeds) and their chains through the rings of one super layer
// (super-layer seeds), thins the seeds of crowded azimuths, marks spiral turns, links seeds from
// the inside out into track circles and fits them with the beam line, places the stereo hits on
// each circle to measure theta and the vertex z, removes clones, adds unused hits, refits, and
// makes one candidate per remaining circle: position where the circle crosses r^2 = 90 cm^2,
// p_t = k_pt_per_tesla_cm |Bz| r0, charge = sense of rotation times the field's sign factor. The
// candidate of a circle that turns back inside the chamber holds the straws of its first way out
// alone, from the beam line to the circle's farthest point, and of each axial ring's run of
// adjacent straws the outer ones whose drift distances one passage explains.
//
// Working records (per-hit records, super-layer seeds, track circles, helix fits) come from
// per-factory pools that take everything back at the start and end of each event, reuse objects
// last in first out, and keep at most 200, 50, 100 and 100 objects between events. Records are
// referred to by plain pointers that are valid until the next `Reset_Pools`; `fini` deletes them.
//
// One factory exists per event loop: its state needs no lock.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDC_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDC_H

#include <CDC/DCDCTrackHit.h>
#include <DVector3.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class DMagneticFieldMap;
class DCDCWire;

class DTrackCandidate_factory_CDC : public mota::JFactory<DTrackCandidate> {
 public:
  enum trk_flags_t { NONE = 0, NOISE = 1, USED = 2, OUT_OF_TIME = 4 };
  enum wire_direction_t {
    WIRE_DIRECTION_AXIAL = 0,
    WIRE_DIRECTION_STEREOLEFT = 1,
    WIRE_DIRECTION_STEREORIGHT = 2
  };

  /// One chamber hit as the finder tracks it.
  class DCDCTrkHit {
   public:
    const DCDCTrackHit* hit;
    unsigned int index;      ///< position in the event's DCDCTrackHit list
    unsigned int flags;      ///< trk_flags_t bits
    float var_z;             ///< cm^2, of the stereo position
    DVector3 dStereoHitPos;  ///< cm, where a stereo wire meets a track circle
    float dPhiStereo;        ///< rad, that position's angle about the circle's centre
    bool dValidStereoHitPosFlag;

    void Reset();
  };

  /// A run of adjacent hit straws in one ring, in straw order.
  class DCDCRingSeed {
   public:
    std::deque<DCDCTrkHit*> hits;
    bool linked = false;  ///< attached to a chain that started in an outer ring
    int ring = 0;
  };

  /// A spiral turn found for a super-layer seed, under the index of another seed.
  struct DSpiralParams_t {
    int dSpiralTurnRingFlag;
    int dDefiniteSpiralTurnRingFlag;
    int dSpiralTurnRing;
  };

  /// A chain of ring seeds within one super layer, innermost ring first.
  class DCDCSuperLayerSeed {
   public:
    std::deque<DCDCRingSeed> dCDCRingSeeds;
    unsigned int dSuperLayer;
    unsigned int dSeedIndex;  ///< position in its super layer's seed list
    bool linked;              ///< linked into a track circle
    wire_direction_t dWireOrientation = WIRE_DIRECTION_AXIAL;
    std::map<int, DSpiralParams_t> dSpiralLinkParams;

    void Reset();
    /// The hits of all ring seeds, in order.
    void Get_Hits(std::deque<DCDCTrkHit*>& locHits) const;
    /// Both seeds hold the same hit records on the ring (or neither has hits there).
    bool Are_AllHitsOnRingShared(const DCDCSuperLayerSeed* locCDCSuperLayerSeed, int locRing) const;
  };

  /// A track circle built from super-layer seeds of several super layers.
  class DCDCTrackCircle {
   public:
    std::deque<DCDCSuperLayerSeed*> dSuperLayerSeeds_Axial;
    /// Series of inner stereo seeds (super layers 2, 3, or 5, 6 without a super-layer-4 seed);
    /// the first series is the one in use.
    std::deque<std::deque<DCDCSuperLayerSeed*>> dSuperLayerSeeds_InnerStereo;
    std::deque<std::deque<DCDCSuperLayerSeed*>> dSuperLayerSeeds_OuterStereo;
    DHelicalFit* fit = nullptr;  ///< from the fit pool; not owned
    float dWeightedChiSqPerDF;
    float dWeightedChiSqPerDF_Stereo;
    float dAverageDriftTime;  ///< ns
    std::deque<unsigned int> HitBitPattern;
    float dTheta;    ///< rad
    float dVertexZ;  ///< cm
    int dSpiralTurnRing;
    std::deque<const DCDCTrackCircle*> dTruncationSourceCircles;
    /// Stereo seeds that the circle ran through and gave up to a circle of better stereo
    /// quality; they still tell how far out the circle's track reached.
    std::deque<DCDCSuperLayerSeed*> dStrippedStereoSeeds;
    bool dHasNonTruncatedSeedsFlag_InnerStereo;
    bool dHasNonTruncatedSeedsFlag_OuterStereo;

    void Reset();
    void Add_LastSuperLayerSeed(DCDCSuperLayerSeed* locSuperLayerSeed);
    DCDCSuperLayerSeed* Get_LastSuperLayerSeed() const;
    DCDCSuperLayerSeed* Get_SuperLayerSeed(unsigned int locSuperLayer) const;
    /// The first outer-stereo series followed by the first inner-stereo series.
    void Get_AllStereoSuperLayerSeeds(std::deque<DCDCSuperLayerSeed*>& locStereoSuperLayerSeeds);
    unsigned int Get_NumStereoSuperLayerSeeds();
    void Strip_StereoSuperLayerSeed(unsigned int locSuperLayer);
    void Truncate_Circle(unsigned int locNewLastSuperLayer);
    void Absorb_TrackCircle(const DCDCTrackCircle* locTrackCircle);
    bool Check_IfInputIsSubset(const DCDCTrackCircle* locTrackCircle) const;
  };

  /// Points (s, z) of stereo hits and the line z = z0 + s tan(lambda) through them.
  class DCDCLineFit {
   public:
    unsigned int n = 0;
    std::vector<float> s, var_s, z, var_z, w;
    float z0 = 0.0f;
    float tanl = 0.0f;

    /// Chi-square at dip angle lambda; updates w and z0.
    double ChiXY(double lambda);
    void BracketMinimumChisq(double& a, double& b, double& c, double& chi2a, double& chi2b,
                             double& chi2c);
    double FindMinimumChisq(double ax, double bx, double cx, double& xmin);
  };

  /// A point between two stereo super layers and its variance in z.
  struct intersection_t {
    float x, y, perp2, z, var_z;
  };

  DTrackCandidate_factory_CDC();
  ~DTrackCandidate_factory_CDC() override = default;
  const char* Tag() override { return "CDC"; }

  // Pools.
  DCDCTrkHit* Get_Resource_CDCTrkHit();
  DCDCSuperLayerSeed* Get_Resource_CDCSuperLayerSeed();
  DCDCTrackCircle* Get_Resource_CDCTrackCircle();
  DHelicalFit* Get_Resource_HelicalFit();
  void Recycle_DCDCTrackCircle(DCDCTrackCircle* locCDCTrackCircle);
  void Recycle_DCDCSuperLayerSeed(DCDCSuperLayerSeed* locCDCSuperLayerSeed);
  void Reset_Pools();

  // Hit intake.
  jerror_t Get_CDCHits(mota::JEventLoop* loop);

  // Ring seeds and super-layer seeds.
  void Find_SuperLayerSeeds(std::deque<DCDCTrkHit*>& locSuperLayerHits, unsigned int locSuperLayer);
  void Link_RingSeeds(std::deque<DCDCRingSeed*>& parent,
                      std::deque<std::deque<DCDCRingSeed>>::iterator ring,
                      std::deque<std::deque<DCDCRingSeed>>::iterator ringend,
                      unsigned int locSuperLayer, unsigned int locNumPreviousRingsWithoutHit);
  double MinDist2(const std::deque<DCDCTrkHit*>& locInnerSeedHits,
                  const std::deque<DCDCTrkHit*>& locOuterSeedHits);
  double MinDist2(const DCDCRingSeed& locInnerRingSeed, const DCDCRingSeed& locOuterRingSeed) {
    return MinDist2(locInnerRingSeed.hits, locOuterRingSeed.hits);
  }
  void Print_SuperLayerSeeds();

  // Seed-density rejection and the azimuth ranges of seeds.
  void Calc_SuperLayerPhiRange(DCDCSuperLayerSeed* locSuperLayerSeed, double& locSeedFirstPhi,
                               double& locSeedLastPhi);
  bool Check_IfPhiRangesOverlap(double locFirstSeedPhi, double locLastSeedPhi,
                                double locTargetFirstPhi, double locTargetLastPhi);
  void Reject_SuperLayerSeeds_HighSeedDensity(unsigned int locSuperLayer);

  // Spiral turns.
  void Set_SpiralLinkParams();
  bool SearchFor_SpiralTurn_TwoSeedsSharingManyHits(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                    DCDCSuperLayerSeed* locSuperLayerSeed2);
  bool SearchFor_SpiralTurn_TwoSeedsSharingFewHits(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                   DCDCSuperLayerSeed* locSuperLayerSeed2);
  bool SearchFor_SpiralTurn_MissingOrBetweenRings(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                  DCDCSuperLayerSeed* locSuperLayerSeed2);
  bool SearchFor_SpiralTurn_SingleSeed(DCDCSuperLayerSeed* locSuperLayerSeed);
  bool SearchFor_SpiralTurn_ManyHitsAdjacentRing(DCDCSuperLayerSeed* locSuperLayerSeed1,
                                                 DCDCSuperLayerSeed* locSuperLayerSeed2,
                                                 int locRingToCheck, int locMinStrawsAdjacentRing,
                                                 int& locMaxSpiralNumHits);

  // Linking super layers into track circles.
  bool Build_TrackCircles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  bool Link_SuperLayers(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                        unsigned int locOuterSuperLayer);
  void Link_SuperLayers_FromAxial(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                                  unsigned int locOuterSuperLayer, unsigned int locInnerSuperLayer);
  void Link_SuperLayers_FromStereo_ToStereo(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                                            unsigned int locOuterSuperLayer,
                                            unsigned int locInnerSuperLayer);
  bool Link_SuperLayers_FromStereo_ToAxial(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                                           unsigned int locOuterSuperLayer,
                                           unsigned int locInnerSuperLayer);
  bool Check_IfShouldAttemptLink(const DCDCSuperLayerSeed* locSuperLayerSeed,
                                 bool locInnerSeedFlag);
  bool Attempt_SeedLink(DCDCSuperLayerSeed* locSuperLayerSeed1,
                        DCDCSuperLayerSeed* locSuperLayerSeed2);
  bool Attempt_SeedLink(DCDCRingSeed& locRingSeed1, DCDCRingSeed& locRingSeed2,
                        wire_direction_t locWireDirection1, wire_direction_t locWireDirection2);
  void Reject_DefiniteSpiralArms(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Drop_IncompleteGroups(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Print_TrackCircles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Print_TrackCircle(DCDCTrackCircle* locCDCTrackCircle);

  // Circle fits.
  void Fit_Circles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles, bool locFitOnlyIfNullFitFlag,
                   bool locAddStereoLayerIntersectionsFlag, bool locFitDuringLinkingFlag);
  DVector3 Find_IntersectionBetweenSuperLayers(
      const DCDCSuperLayerSeed* locInnerSuperLayerSeed,
      const DCDCSuperLayerSeed* locOuterSuperLayerSeed) const;

  // Stereo seeds and positions; stereo-hit selection.
  void Create_NewCDCSuperLayerSeeds(DCDCTrackCircle* locCDCTrackCircle);
  DCDCSuperLayerSeed* Create_NewStereoSuperLayerSeed(
      DCDCSuperLayerSeed* locCDCSuperLayerSeed, const DCDCTrackCircle* locCDCTrackCircle,
      std::map<DCDCTrkHit*, DCDCTrkHit*>& locProjectedStereoHitMap);
  bool Calc_StereoPosition(const DCDCWire* wire, const DHelicalFit* fit, DVector3& pos,
                           double& var_z, double& locPhiStereo, double d);
  /// Of a curling circle's two crossings with a stereo wire, both on the wire, the one that lies
  /// nearer the circle's line in (s, z) from the pass before; false (and nothing changed) when
  /// the other crossing is off the wire or no nearer.
  bool Take_CrossingNearerLine(const DCDCWire* wire, const DCDCTrackCircle* locCDCTrackCircle,
                               DVector3& pos, double& locPhiStereo) const;
  bool Select_CDCSuperLayerSeeds(DCDCTrackCircle* locCDCTrackCircle, bool locFinalPassFlag);
  /// Whether a line of `Find_ThetaZ` through n stereo hits, of chi-square per degree of freedom
  /// `locChiSqPerNDF` as that reports it, fits as well as its errors allow: a regression's
  /// chi-square probability of at least 0.001.
  static bool Is_GoodThetaZLine(double locChiSqPerNDF, size_t n);
  void Select_ThetaZStereoHits(const DCDCTrackCircle* locCDCTrackCircle,
                               int locInnerSeedSeriesIndex, int locOuterSeedSeriesIndex,
                               bool locFinalPassFlag, std::deque<DCDCTrkHit*>& locComboHits);
  void Calc_StereoHitDeltaPhis(unsigned int locSuperLayer, std::deque<DCDCTrkHit*>& locHits,
                               const DCDCTrackCircle* locCDCTrackCircle,
                               std::deque<std::pair<DCDCTrkHit*, double>>& locDeltaPhis);
  double MinDeltaPhi(const std::deque<DCDCTrkHit*>& locInnerSeedHits,
                     const std::deque<DCDCTrkHit*>& locOuterSeedHits);

  // Theta and z from stereo hits.
  bool Find_ThetaZ(const DHelicalFit* locFit, const std::deque<DCDCTrkHit*>& locStereoHits,
                   double& locTheta, double& locZ, double& locChiSqPerNDF);
  bool Find_ThetaZ_Regression(const DHelicalFit* locFit,
                              const std::deque<DCDCTrkHit*>& locStereoHits, double& locTheta,
                              double& locZ, double& locChiSqPerNDF);
  bool Find_Theta(const DHelicalFit* locFit, const std::deque<DCDCTrkHit*>& locStereoHits,
                  double& locTheta, double& locThetaMin, double& locThetaMax,
                  double& locChiSqPerNDF);
  bool Find_Z(const DHelicalFit* locFit, const std::deque<DCDCTrkHit*>& locStereoHits,
              double locThetaMin, double locThetaMax, double& locZ);

  // Stereo phase and filtering; truncation and absorption.
  void Handle_StereoAndFilter(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                              bool locFinalPassFlag);
  void Set_HitBitPattern_Axial(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Set_HitBitPattern_All(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Filter_TrackCircles_Axial(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Filter_TrackCircles_Stereo(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Truncate_TrackCircles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  /// A track that curls back inside the chamber leaves two arms on one circle, the returning
  /// one looking like a track of the other charge from the beam line; of circles that lie
  /// within MAX_HIT_DIST of each other (or the wires of one within MAX_HIT_DIST of the other's
  /// circle) and turn within MAX_HIT_DIST of the outermost ring only the one whose vertex lies
  /// nearest the target stays.
  void Filter_TrackCircles_CurlingArms(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  /// A track that slows down in the material turns again and again on ever smaller circles
  /// inside its first turn's: a circle whose axial hits lie inside a curling circle that passes
  /// the beam line, and whose own hits miss the beam line, is a later part of that track (a later
  /// turn, or the first turn's returning half) and gives no candidate.
  void Filter_TrackCircles_LaterTurns(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  /// Where a slowing track's first turn and its next turn both pass the beam line, their seeds
  /// link into circles that start on the first turn's innermost axial seed and go on along the
  /// next turn: of two circles that start on one axial seed, one curling and passing the beam
  /// line, the other, whose axial wires all lie inside the first's circle and a seed's worth of
  /// them deep inside it, follows a later turn and is dropped before it takes stereo seeds.
  void Filter_TrackCircles_NestedTurns(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  /// Whether a circle through the beam line turns back inside the chamber: its farthest point,
  /// |c| + r, lies within MAX_HIT_DIST beyond the outermost ring (the fit of one arm misplaces
  /// the turn by as much).
  bool Curls(const DHelicalFit& fit) const;
  /// Whether `later`'s vertex lies farther from the target than `first`'s by more than half a
  /// turn's advance in z along `first`'s helix (and MAX_HIT_DIST): where a track's returning half
  /// and its later turns start, read from the beam line.
  bool Starts_ATurnFarther(const DCDCTrackCircle& later, const DCDCTrackCircle& first) const;

  // Unused hits; candidates.
  void Add_UnusedHits(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Create_TrackCandidiate(DCDCTrackCircle* locCDCTrackCircle);
  bool Calc_PositionAndMomentum(DCDCTrackCircle* locCDCTrackCircle, DVector3& pos, DVector3& mom);
  /// Mean |Bz| (T) over the circle's hits, each taken where the helix passes its wire: the field
  /// in which the fitted radius was measured. (xv, yv) is the circle's point nearest the beam
  /// line, at z = dVertexZ; `fallback` is returned for a circle without hits.
  double Mean_FieldAlongCircle(const DCDCTrackCircle* locCDCTrackCircle, double xv, double yv,
                               double tanl, double fallback) const;
  /// The seeds whose hits a candidate carries: the axial ones, then the first series of inner
  /// and of outer stereo seeds.
  std::vector<const DCDCSuperLayerSeed*> Get_CandidateSeeds(
      const DCDCTrackCircle* locCDCTrackCircle) const;
  /// Whether the wire lies on the circle's first way out: from its point nearest the beam line
  /// to its farthest, in its sense of rotation. A looper's candidate holds those straws alone: the
  /// fits read a track outward from the beam line along a trajectory that ends where its circle
  /// first turns back, and the returning half's straws lie beyond it.
  bool Is_OnFirstWayOut(const DCDCWire& wire, const DCDCTrackCircle* locCDCTrackCircle) const;
  /// Of a looper's axial run of adjacent straws in one ring, the offset across the circle (cm,
  /// |wire - centre| - r0) below which its straws are of a later, inner passage: where the largest
  /// outer part of the run whose drift distances one passage explains starts. The later turn of a
  /// track that loses energy runs on a smaller circle, inside the first turn's near the beam line
  /// and a straw or two beside it.
  double Inner_PassageOffset(const DCDCRingSeed& locRingSeed, const DHelicalFit& fit) const;

  // Parameters.
  int DEBUG_LEVEL;
  unsigned int MAX_ALLOWED_CDC_HITS;
  unsigned int MAX_NUM_RINGSEED_RINGS_SKIPABLE;
  double MAX_HIT_DIST;
  double MAX_HIT_DIST2;
  unsigned int MIN_SEED_HITS;
  unsigned int MAX_STRAWS_BETWEEN_LINK_SPIRAL_TURN;
  unsigned int MIN_STRAWS_POTENTIAL_SPIRAL_TURN;
  unsigned int MIN_STRAWS_DEFINITE_SPIRAL_TURN;
  unsigned int MIN_STRAWS_ADJACENT_TO_SPIRAL_TURN;
  unsigned int SEED_DENSITY_BIN_STRAW_WIDTH;
  unsigned int MAX_SEEDS_IN_STRAW_BIN;
  unsigned int MAX_ALLOWED_TRACK_CIRCLES;
  bool ENABLE_DEAD_HV_BOARD_LINKING;
  unsigned int MAX_SUPERLAYER_NEW_TRACK;
  double MAX_COMMON_HIT_FRACTION;
  double MIN_CIRCLE_ASYMMETRY;
  double MAX_DRIFT_TIME;
  double MAX_SEED_TIME_DIFF;
  unsigned int MIN_PRUNED_STEREO_HITS;
  double MAX_UNUSED_HIT_LINK_ANGLE;

  size_t MAX_DCDCTrkHitPoolSize;
  size_t MAX_DCDCSuperLayerSeedPoolSize;
  size_t MAX_DCDCTrackCirclePoolSize;
  size_t MAX_HelicalFitPoolSize;

  double TARGET_Z;
  double VERTEX_Z_MIN;
  double VERTEX_Z_MAX;

  // Working state.
  std::map<DCDCTrkHit*, unsigned int> dStereoHitNumUsedMap;
  std::deque<DCDCTrkHit*> dCDCTrkHitPool_Available;
  std::deque<DCDCTrkHit*> dCDCTrkHitPool_All;
  std::deque<DCDCSuperLayerSeed*> dCDCSuperLayerSeedPool_Available;
  std::deque<DCDCSuperLayerSeed*> dCDCSuperLayerSeedPool_All;
  std::deque<DCDCTrackCircle*> dCDCTrackCirclePool_Available;
  std::deque<DCDCTrackCircle*> dCDCTrackCirclePool_All;
  std::deque<DHelicalFit*> dHelicalFitPool_All;
  std::deque<DHelicalFit*> dHelicalFitPool_Available;
  std::deque<unsigned int> dNumStrawsPerRing;
  std::deque<unsigned int> superlayer_boundaries;
  unsigned int dNumCDCHits = 0;
  std::deque<DCDCTrkHit*> cdctrkhits;
  std::deque<std::deque<DCDCTrkHit*>> cdchits_by_superlayer;
  std::deque<std::deque<DCDCSuperLayerSeed*>> dSuperLayerSeeds;
  const DMagneticFieldMap* dMagneticField = nullptr;
  double dFactorForSenseOfRotation = 1.0;
  double dOuterRingRadius = 0.0;  ///< cm, of the outermost ring's wires at their centres
  /// Whether the stereo hits being placed belong to circles whose theta and vertex z a first
  /// pass has measured (the final pass of the stereo handling).
  bool dStereoLineKnown = false;
  unsigned int dNumSeedDensityPhiBins = 0;
  std::map<unsigned int, std::deque<std::pair<double, double>>> dRejectedPhiRegions;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override;
  jerror_t fini() override;

 private:
  /// Super layer (1 to 7) of a ring.
  unsigned int SuperLayerOfRing(int ring) const;
  /// Closes the ring just read: its last run, the merge across straw 1, the ring's entry.
  void CloseRing(DCDCRingSeed& locCDCRingSeed, std::deque<DCDCRingSeed>& locCDCRingSeeds,
                 std::deque<std::deque<DCDCRingSeed>>& rings);
  /// A fresh circle holding one seed, appended to the list.
  DCDCTrackCircle* New_TrackCircle(std::deque<DCDCTrackCircle*>& circles, DCDCSuperLayerSeed* seed);
  /// Calls on_link(seed 2) for every seed of the outer super layer that links to seed 1,
  /// marking both linked.
  template <class OnLink>
  void For_EachLink(DCDCSuperLayerSeed* seed1, unsigned int locOuterSuperLayer, OnLink on_link);
  bool Continued_PhiRanges(const std::deque<DCDCTrkHit*>& locInnerSeedHits,
                           const std::deque<DCDCTrkHit*>& locOuterSeedHits, float& iF, float& iL,
                           float& oF, float& oL) const;
  void Set_HitBitPattern(DCDCTrackCircle* circle, bool locAllSeedsFlag);
  /// True when the azimuth range of the seed meets a region of the super layer whose seed
  /// density was too high.
  bool Is_InRejectedPhiRegion(DCDCSuperLayerSeed* locSuperLayerSeed, unsigned int locSuperLayer);
  /// The unused hit of super layer T that links best to the last ring seed of L, the circle's
  /// last seed; null when none links or the best ring is ambiguous.
  DCDCTrkHit* Find_BestUnusedHit(const DCDCTrackCircle* circle, DCDCSuperLayerSeed* L,
                                 unsigned int T);
  /// Marks the hit used and gives the circle a seed of super layer T made of it alone.
  void Append_UnusedHitSeed(DCDCTrackCircle* circle, DCDCTrkHit* hit, unsigned int T);
  /// The two truncation passes of Truncate_TrackCircles; true when a circle was truncated or
  /// rejected.
  bool Truncate_AtSharedSL7Seeds(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  bool Truncate_AtSharedSL4Seeds(std::deque<DCDCTrackCircle*>& locCDCTrackCircles);
  void Refit_TruncatedCircles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                              bool locAfterSL7Flag, const char* locReport);
  /// Fits one circle anew; false when it is to be dropped.
  bool Fit_TrackCircle(DCDCTrackCircle* circle, bool locAddStereoLayerIntersectionsFlag);
  void Add_CircleFitPoints(const DCDCTrackCircle* circle, bool locAddStereoLayerIntersectionsFlag,
                           DHelicalFit* fit);
  bool Has_EnoughHitsOnCircle(const DCDCTrackCircle* circle, const DHelicalFit* fit,
                              double& locAverageDriftTime);
  /// Azimuth range (first, last) of each seed of a super layer, by seed index.
  using SeedPhiRanges = std::map<unsigned int, std::pair<double, double>>;
  /// The seeds that a window of the seed-density scan overlaps with too many others.
  std::set<unsigned int> Seeds_InCrowdedWindows(const SeedPhiRanges& locMapPhiRanges,
                                                double locSearchBinPhiSize);
  /// The first and last seed of each group of neighbouring crowded seeds, which are kept; each
  /// group's azimuths become a crowded region of the super layer.
  std::set<unsigned int> Crowded_GroupEdges(unsigned int locSuperLayer,
                                            SeedPhiRanges& locMapPhiRanges,
                                            const std::set<unsigned int>& locSeedsToReject,
                                            double locSearchBinPhiSize);
  /// Recycles and erases the circles for which `drop` holds, keeping the order of the others.
  void Recycle_TrackCirclesIf(std::deque<DCDCTrackCircle*>& circles,
                              const std::function<bool(const DCDCTrackCircle*)>& drop);
  void Merge_IdenticalCircles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles, bool locPrintFlag);
  void Remove_SubsetCircles(std::deque<DCDCTrackCircle*>& locCDCTrackCircles,
                            bool locAfterSuperLayer7Flag);
  /// The circle fit with its fallbacks; false when all of them fail.
  bool Fit_Circle(DHelicalFit* fit, unsigned int locNumAxialSuperLayers);
  /// Ends a chain: splits off a spiral-turn ring seed and makes the super-layer seeds.
  void End_RingSeedChain(const std::deque<DCDCRingSeed*>& parent, unsigned int locSuperLayer);
};

/// Outermost ring first; within a ring, increasing straw.
bool CDCSortByRdecreasing(const DTrackCandidate_factory_CDC::DCDCTrkHit* hit1,
                          const DTrackCandidate_factory_CDC::DCDCTrkHit* hit2);

/// Largest weighted chi-square first.
bool CDCSortByChiSqPerNDFDecreasing(
    const DTrackCandidate_factory_CDC::DCDCTrackCircle* locTrackCircle1,
    const DTrackCandidate_factory_CDC::DCDCTrackCircle* locTrackCircle2);
bool CDCSort_DeltaPhis(
    const std::pair<DTrackCandidate_factory_CDC::DCDCTrkHit*, double>& locDeltaPhiPair1,
    const std::pair<DTrackCandidate_factory_CDC::DCDCTrkHit*, double>& locDeltaPhiPair2);
bool CDCSortByStereoChiSqPerNDFIncreasing(
    const DTrackCandidate_factory_CDC::DCDCTrackCircle* locTrackCircle1,
    const DTrackCandidate_factory_CDC::DCDCTrackCircle* locTrackCircle2);
/// Increasing transverse distance squared.
bool CDCSort_Intersections(const DTrackCandidate_factory_CDC::intersection_t& locIntersection1,
                           const DTrackCandidate_factory_CDC::intersection_t& locIntersection2);

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDC_H
