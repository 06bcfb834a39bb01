// DTrackCandidate_factory_FDCCathodes: track candidates of tag "FDCCathodes" from the package
// segments of the forward chambers.
//
// Segments of consecutive packages are linked into chains (a chain never skips a package), each
// chain of two or more is fitted as one helix with the beam-line point when its hits stay close
// to the beam, every left-over segment is offered to the candidates made so far (a swim through
// the field must land on it), and the segments that nobody takes become candidates of their own.
// Each candidate carries its DFDCSegment objects as associated objects; its position lies 1 cm
// upstream of the last hit of its most upstream segment.
//
// The current circle (`xc`, `yc`, `rc`, `q`, `tanl`) and the projection state are working
// members that each step loads before use. One factory exists per event loop; the debug
// histograms are shared by all loops, and their fills are serialised here.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDCCATHODES_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDCCATHODES_H

#include <DVector3.h>
#include <FDC/DFDCSegment.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <algorithm>
#include <vector>

class DHelicalFit;
class DMagneticFieldMap;
class DMagneticFieldStepper;
class TH2F;

/// Negative charge first; of equal charges the larger radius (higher transverse momentum) first.
bool DTrackCandidate_segment_cmp(const DFDCSegment* a, const DFDCSegment* b);
/// The segment whose first pseudo-point lies further upstream first.
bool DTrackCandidate_segment_cmp_by_z(const DFDCSegment* a, const DFDCSegment* b);
/// True when the pseudo-points of two segments or more lie on a circle of their own that misses
/// the beam line by more than their errors allow: the circle of a track slowed down on its way
/// to the chambers, smaller there than the one it left the target on. A fit of these points
/// then takes no point on the beam line (at z target_z, cm).
bool SegmentsMissBeamLine(const std::vector<const DFDCSegment*>& segments, double target_z);

class DTrackCandidate_factory_FDCCathodes : public mota::JFactory<DTrackCandidate> {
 public:
  DTrackCandidate_factory_FDCCathodes() = default;
  ~DTrackCandidate_factory_FDCCathodes() override;
  const char* Tag() override { return "FDCCathodes"; }

  /// Squared x-y matching window (cm^2) for a helix of momentum p (GeV/c): 13.5/p - 1, kept
  /// between 1 and 16.
  static double Match(double p) { return std::max(1.0, std::min(16.0, 13.5 / p - 1.0)); }

  /// Links the segments of package pack1 onward into chains; the matched segments leave their
  /// package lists and the list of pack1 keeps only its stray segments.
  void LinkSegments(unsigned int pack1, std::vector<const DFDCSegment*>* packages);
  /// True when the segment was attached to one of the candidates made so far in this event.
  bool LinkStraySegment(const DFDCSegment* segment);

  /// The segment of `package` that continues `segment`, or null; `match_id` is its index.
  const DFDCSegment* GetTrackMatch(const DFDCSegment* segment,
                                   std::vector<const DFDCSegment*> package, unsigned int& match_id);
  /// The segment of `package` whose pseudo-points lie on one helix with those of `segment` (of
  /// the package before), free of the beam line, with the greatest chi-square probability above
  /// 0.001; or null. `match_id` is its index. The projections of a segment's own helix miss the
  /// next package when its circle, held at the beam line, is not the track's: that of a track
  /// slowed or deflected on its way to the chambers, whose points in one package lie too close
  /// together to measure its circle alone.
  const DFDCSegment* ContinuesHelix(const DFDCSegment* segment,
                                    const std::vector<const DFDCSegment*>& package,
                                    unsigned int& match_id) const;
  /// Swims (pos, mom) with charge q to the plane of the segment's first pseudo-point; true when
  /// it lands within the window of Match(|mom|).
  bool GetTrackMatch(double q, DVector3& pos, DVector3& mom, const DFDCSegment* segment);

  /// Projection state from the segment alone.
  jerror_t GetPositionAndMomentum(const DFDCSegment* segment);
  /// Position and momentum of a chain (most upstream segment first) from the current circle.
  jerror_t GetPositionAndMomentum(std::vector<const DFDCSegment*> segments, DVector3& pos,
                                  DVector3& mom);
  /// Moves pos 1 cm upstream along the current circle and sets the momentum there.
  jerror_t GetPositionAndMomentum(DVector3& pos, DVector3& mom);
  /// Projection state (but not `p`) and the momentum at the segment's start point; pos stays.
  jerror_t GetPositionAndMomentum(const DFDCSegment* segment, DVector3& pos, DVector3& mom);
  /// Squared x-y distance (cm^2) of the pseudo-point from the projected helix at its z.
  double DocaSqToHelix(const DFDCPseudo* hit) const;

  const DMagneticFieldMap* bfield = nullptr;
  DMagneticFieldStepper* stepper = nullptr;
  double MATCHING_PHI_CUT = 10.0;  ///< degrees
  bool DEBUG_HISTS = false;
  bool USE_FDC = true;
  bool APPLY_MOMENTUM_CORRECTION = false;
  double p_factor1 = 0.0;
  double p_factor2 = 0.0;
  TH2F* match_dist_fdc = nullptr;
  TH2F* match_center_dist2 = nullptr;
  std::vector<double> z_wires;
  double TARGET_Z = 0.0;             ///< cm
  double MAX_R_VERTEX_LIMIT = 50.0;  ///< cm
  double FactorForSenseOfRotation = 1.0;

  double xc = 0.0, yc = 0.0, rc = 0.0;  ///< current circle, cm
  double q = 0.0;
  double tanl = 0.0;

  double xs = 0.0, ys = 0.0, zs = 0.0;  ///< start of the projected helix, cm
  double p = 0.0;                       ///< its momentum, GeV/c
  double cosphi = 0.0, sinphi = 0.0;
  double twokappa = 0.0;           ///< 1/cm
  double one_over_twokappa = 0.0;  ///< cm
  double cotl = 0.0;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override;
  jerror_t fini() override;

 private:
  void LoadCircle(const DFDCSegment* segment);
  void LoadCircle(const DHelicalFit& fit);
  void MakeChainCandidate(const std::vector<const DFDCSegment*>& chain);
  void MakeSingleSegmentCandidate(const DFDCSegment* segment);
  /// Adds the segment to the candidate, which holds `segments`, and refits its circle, position
  /// and momentum from the points of all of them.
  void AttachStraySegment(DTrackCandidate* candidate, std::vector<const DFDCSegment*> segments,
                          const DFDCSegment* segment);
  void CorrectMomentum(DVector3& mom) const;
  double SpiralTurnRate(const std::vector<const DFDCSegment*>& segments, double x0,
                        double y0) const;
  void LoadSpiralTurn(const std::vector<const DFDCSegment*>& segments);
  void DeleteStepper();
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDCCATHODES_H
