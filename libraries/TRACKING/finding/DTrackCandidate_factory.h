// DTrackCandidate_factory: the track candidates of the empty tag, the ones the track fits start
// from.
//
// With the solenoid field on it merges the central-chamber candidates ("CDC") and the forward
// candidates on segments ("FDCCathodes"): a central and a forward candidate of one particle
// become one refitted candidate carrying the hits of both, forward pieces of one track are
// joined, and whatever stays unmatched is passed on alone. The match methods run in a fixed order
// (evnt); a published candidate has at least MIN_NUM_HITS associated hits and its ring and plane
// bit patterns set. With the field off it publishes the "StraightLine" candidates unchanged (and
// then owns none of them).
//
// Helix convention: h = +1 turns counterclockwise seen from +z; the charge is
// h * FactorForSenseOfRotation; pt (GeV/c) = k_pt_per_tesla_cm |Bz| (T) R (cm).
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_H

#include <CDC/DCDCTrackHit.h>
#include <DVector3.h>
#include <FDC/DFDCPseudo.h>
#include <FDC/DFDCSegment.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <memory>
#include <vector>

class DGeometry;
class DHelicalFit;
class DMagneticFieldMap;
class DMagneticFieldStepper;
class DParticleID;
class DSCHit;
class DReferenceTrajectory;
class TH2F;

/// By the layer of the segment's first pseudo-point (100 without one), increasing.
bool SegmentSortByLayerincreasing(const DFDCSegment* a, const DFDCSegment* b);
/// By ring, then straw, increasing; then by larger dE first.
bool CDCHitSortByLayerincreasing(const DCDCTrackHit* a, const DCDCTrackHit* b);
/// By layer, then wire number, increasing; then by larger dE first.
bool FDCHitSortByLayerincreasing(const DFDCPseudo* a, const DFDCPseudo* b);

class DTrackCandidate_factory : public mota::JFactory<DTrackCandidate> {
 public:
  DTrackCandidate_factory();
  ~DTrackCandidate_factory() override;

  // Helix geometry
  /// Moves pos along the helix through pos with momentum p (not turned) to z.
  void ProjectHelixToZ(double z, double q, const DVector3& p, DVector3& pos);
  /// Smallest squared transverse distance (cm^2) of the helix from the hit's wire, walking
  /// backwards in 1 cm steps of transverse path; 1e8 when no step lies in the chamber region.
  double DocaToHelix(const DCDCTrackHit* hit, double q, const DVector3& pos, const DVector3& p);
  /// Moves pos along the helix through pos with momentum p to z, and turns p with it.
  void MoveAlongHelixToZ(double z, double q, DVector3& pos, DVector3& p);
  /// Centre (cm) of the transverse circle of the helix of charge q through pos with momentum p.
  DVector2 CircleCentre(double q, const DVector3& pos, const DVector3& p);
  /// Circle fit through the axial central hits and the segments' pseudo-points; Bz returns the
  /// mean field magnitude at the points.
  jerror_t DoRefit(DHelicalFit& fit, std::vector<const DFDCSegment*> segments,
                   std::vector<const DCDCTrackHit*> cdchits, double& Bz);
  jerror_t GetPositionAndMomentum(const DFDCSegment* segment, DVector3& pos, DVector3& mom);
  /// Moves pos along the fitted circle to z and gives the momentum there.
  jerror_t GetPositionAndMomentum(double z, const DHelicalFit& fit, double Bz, DVector3& pos,
                                  DVector3& mom);
  /// Where the fitted circle crosses r = sqrt(90) cm nearer to ref; sets the fit's sense.
  /// VALUE_OUT_OF_RANGE, changing nothing, when the circles do not meet.
  jerror_t GetPositionAndMomentum(DHelicalFit& fit, double Bz, const DVector3& ref, DVector3& pos,
                                  DVector3& mom);
  /// The same crossing chosen by the fit's own sense.
  jerror_t GetPositionAndMomentum(const DHelicalFit& fit, double Bz, DVector3& pos, DVector3& mom);
  /// +1 or -1: the sense that brings the fitted circle from pos nearer to the hit.
  double GetSenseOfRotation(const DHelicalFit& fit, const DFDCPseudo* hit, const DVector3& pos);
  void UpdatePositionAndMomentum(DTrackCandidate* can, const DFDCPseudo* fdchit, DHelicalFit& fit,
                                 double Bz_avg, int axial_id);

  // Match methods
  bool MatchMethod1(const DTrackCandidate* fdccan, std::vector<unsigned int>& cdc_forward_ids,
                    std::vector<DVector3>& cdc_endplate_projections,
                    std::vector<unsigned int>& used_cdc_hits);
  bool MatchMethod2(const DTrackCandidate* fdccan, std::vector<unsigned int>& cdc_forward_ids,
                    std::vector<DVector3>& cdc_endplate_projections,
                    std::vector<unsigned int>& used_cdc_hits);
  bool MatchMethod3(const DTrackCandidate* cdccan, std::vector<int>& forward_matches,
                    std::vector<unsigned int>& used_cdc_hits);
  bool MatchMethod4(const DTrackCandidate* srccan, std::vector<int>& forward_matches,
                    int& num_fdc_cands_remaining);
  bool MatchMethod5(DTrackCandidate* can, const std::vector<const DCDCTrackHit*>& cdchits,
                    std::vector<int>& forward_matches);
  void MatchMethod6(DTrackCandidate* can, const std::vector<const DFDCSegment*>& segments,
                    std::vector<unsigned int>& used_cdc_hits, unsigned int& num_unmatched_cdcs);
  bool MatchMethod7(DTrackCandidate* srccan, std::vector<int>& forward_matches,
                    int& num_fdc_cands_remaining);
  bool MatchMethod8(const DTrackCandidate* cdccan, std::vector<int>& forward_matches,
                    std::vector<unsigned int>& used_cdc_hits);
  bool MatchMethod9(unsigned int src_index, const DTrackCandidate* srccan,
                    const DFDCSegment* segment, std::vector<const DTrackCandidate*>& cands,
                    std::vector<int>& forward_matches);
  bool MatchMethod10(unsigned int src_index, const DTrackCandidate* srccan,
                     const DFDCSegment* segment, std::vector<const DTrackCandidate*>& cands,
                     std::vector<int>& forward_matches);
  bool MatchMethod11(double q, DVector3& mypos, DVector3& mymom, DHelicalFit& fit2,
                     const DFDCSegment* segment1, const DFDCSegment* segment2);

  const DMagneticFieldMap* bfield = nullptr;
  bool dIsNoFieldFlag = false;
  DMagneticFieldStepper* stepper = nullptr;
  /// Source of the ring and plane bit patterns; the event loop's single one, not owned.
  const DParticleID* dParticleID = nullptr;
  std::vector<const DTrackCandidate*> cdctrackcandidates;
  std::vector<const DTrackCandidate*> fdctrackcandidates;
  std::vector<const DCDCTrackHit*> mycdchits;
  std::vector<DTrackCandidate*> trackcandidates;
  int DEBUG_LEVEL = 0;
  int MIN_NUM_HITS = 6;
  bool DEBUG_HISTS = false;
  TH2F* match_dist = nullptr;
  TH2F* match_dist_vs_p = nullptr;
  double FactorForSenseOfRotation = 1.0;
  DVector3 cdc_endplate;
  double TARGET_Z = 0.0;  ///< cm
  int MAX_NUM_TRACK_CANDIDATES = 20;
  /// Whether the central track is carried through the material ("TRKFIT:CORRECT_FOR_ELOSS", as
  /// the fits are).
  bool CORRECT_FOR_ELOSS = true;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override;
  jerror_t fini() override;

 private:
  /// Matches methods 4, 7 and 8 share: swims (x, p) with charge q to the partner's first
  /// pseudo-point and projects through its first segment; true for more than two points on the
  /// helix.
  bool PartnerTest(double q, DVector3 x, DVector3 p,
                   const std::vector<const DFDCSegment*>& partner_segments, DVector3* swum_pos,
                   DVector3* swum_mom);
  /// More than 2 of the hits, and more than 33% of them, within d^2 < 6.63 cm^2 of the helix.
  bool MostHitsOnHelix(const std::vector<const DCDCTrackHit*>& cdchits, double q,
                       const DVector3& pos, const DVector3& mom);
  /// Transverse distance-squared test of a pseudo-point against a helix point.
  static bool IsCloseHit(double d2);
  /// z = z_hit - tanl * s_perp along the circle of radius r0 from pos to the hit.
  static double ZFromArc(const DFDCPseudo* hit, const DVector3& pos, double r0, double tanl);
  double ZFromArcNear(const DFDCPseudo* hit, const DVector3& pos, const DHelicalFit& fit,
                      double tanl, const DTrackCandidate* forward) const;
  std::vector<const DFDCSegment*> SortedSegments(const DTrackCandidate* can) const;
  std::vector<const DCDCTrackHit*> SortedCDCHits(const DTrackCandidate* can) const;
  /// Attaches the sorted central hits of a central candidate, marking them used.
  void AttachCDCHits(DTrackCandidate* can, const DTrackCandidate* cdccan,
                     const std::vector<const DCDCTrackHit*>& hits,
                     std::vector<unsigned int>& used_cdc_hits) const;
  DTrackCandidate* MergedCandidate(const DTrackCandidate* cdccan,
                                   const std::vector<const DFDCSegment*>& segments,
                                   const std::vector<const DCDCTrackHit*>& cdchits,
                                   std::vector<unsigned int>& used_cdc_hits) const;
  void PassOnCentral(const DTrackCandidate* cdccan, std::vector<unsigned int>& used_cdc_hits);
  bool MatchForwardHelixToCentral(unsigned int cdc_index, std::vector<int>& forward_matches,
                                  std::vector<unsigned int>& used_cdc_hits);
  void PassOnForward(const DTrackCandidate* fdccan,
                     const std::vector<const DFDCSegment*>& segments);
  bool JoinSegments(unsigned int src_index, unsigned int k, const DTrackCandidate* srccan,
                    const DFDCSegment* segment, const DFDCSegment* partner, DHelicalFit& fit1,
                    double q, std::vector<int>& forward_matches);
  bool MatchSegmentsAfter(unsigned int src_index, const DTrackCandidate* srccan,
                          const DFDCSegment* segment, std::vector<const DTrackCandidate*>& cands,
                          std::vector<int>& forward_matches, bool straight);
  /// Method 7 with partners of at least `min_segments` segments.
  bool ExtendDownstream(DTrackCandidate* srccan, std::vector<int>& forward_matches,
                        int& num_fdc_cands_remaining, size_t min_segments);
  /// Forward candidates with forward candidates, built candidates extended downstream, and
  /// stray segments; what stays is passed on alone.
  void MatchForwardPieces(std::vector<int>& forward_matches, int& num_fdc_cands_remaining);
  /// Drops from the central candidates the returning arm of a track that left the chamber and
  /// came back into it (see the source).
  void DropReturningArms(mota::JEventLoop* loop);
  /// Whether `lag` (ns) is a turn's flight after `outgoing`, on the circle of `radius` (cm)
  /// through both arms' wires with the dip of `outgoing`, by the start counter: more than half a
  /// pion's, less than a proton's and that half.
  bool LagsATurn(const DTrackCandidate& outgoing, double radius, double lag) const;
  /// The start time (ns) of the earliest start-counter hit matched to the candidate's helix swum
  /// from its point nearest the beam line, less the flight to it; NaN without one.
  double StartCounterTime(const DTrackCandidate& can, const std::vector<const DSCHit*>& sc_hits);
  /// Filters by hit and candidate count, and drops candidates of other candidates' hits
  /// (OthersHits); publishes, and sets the bit patterns.
  void Publish();
  /// The candidate's straws and forward points, by address.
  static std::vector<const mota::JObject*> HitsOf(const DTrackCandidate& can);
  /// Whether the hits of candidate i that no larger candidate holds are some but not all of its
  /// hits, and fewer than a circle needs.
  static bool OthersHits(size_t i, const std::vector<std::vector<const mota::JObject*>>& hits);
  /// A fit that continues the candidate's helix: radius from pt and Bz_avg, centre beside pos.
  void FitFromCandidate(DHelicalFit& fit, const DVector3& pos, const DVector3& mom, double q,
                        double Bz_avg) const;
  /// Swims the central candidate with the swim's mass (a pion's, unless a caller sets another
  /// for the swim) through the chambers and the matter between them, to the last forward plane,
  /// carrying the scattering's covariance; false when the swim fails.
  bool SwimCentralThroughForward(const DTrackCandidate* cdccan);
  /// Whether a pseudo-point lies on the swum central track where it crosses the point's plane:
  /// near the track's crossing, or near its circle there (see MatchMethod3).
  bool OnSwumCentralTrack(const DFDCPseudo* hit, double q);
  /// Whether the segments' points lie on the last swum track: more than kMinCloseHits of them, or
  /// more than kMinCloseFraction of those tried, counted segment by segment in order of z.
  bool SegmentsOnSwumTrack(const std::vector<const DFDCSegment*>& segments, double q);
  /// Whether a forward piece (the candidate `forward`, its segments in order of z) that starts in
  /// a package past the last one of a built candidate of both chambers lies on that candidate
  /// swum on through the matter as a pion, a kaon or a proton; in the very next package, only a
  /// piece of the candidate's charge.
  bool LaterPieceOf(const DTrackCandidate* built, const DTrackCandidate* forward,
                    const std::vector<const DFDCSegment*>& piece);
  /// Counts as matched, and so publishes with no candidate, each forward candidate of at least
  /// min_segments segments left unmatched that is the later piece of a built candidate: its
  /// points lie past matter whose loss only the track's own mass explains, and they would pull
  /// the fits of the other masses that its candidate is fitted with.
  void DropLaterPieces(std::vector<int>& forward_matches, int& num_fdc_cands_remaining,
                       size_t min_segments);
  /// Whether the swum central track still lies on the central candidate's circle, within the
  /// window of IsCloseHit, where it crosses the plane z (cm).
  bool SwumTrackKeepsCircle(const DTrackCandidate* cdccan, double z);
  double BzAt(double x, double y, double z) const;
  double TurnBetween(const DTrackCandidate* can, double z1, double z2) const;
  void BackToBackAlong(const DTrackCandidate* fdccan, const DCDCTrackHit* cdchit,
                       const DFDCPseudo* fdchit, bool& x_back, bool& y_back) const;
  void DeleteStepper();

  const DGeometry* geometry = nullptr;  ///< the run's; not owned
  double z_last_forward_plane = 0.0;    ///< cm
  /// The last central candidate swum by SwimCentralThroughForward.
  std::unique_ptr<DReferenceTrajectory> central_swim;
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_H
