#ifndef TOF_DTOFPADDLEHIT_FACTORY_H
#define TOF_DTOFPADDLEHIT_FACTORY_H

#include <MOTA/JFactory.h>
#include <TOF/DTOFPaddleHit.h>

#include <string>
#include <vector>

class DTOFGeometry;
class DTOFHit;

/// Combines the end hits of each time-of-flight bar into bar hits. Only end hits with both an ADC
/// and a TDC time take part. The two ends of a long bar are paired when their times differ by
/// less than the light's travel over the whole bar; every such pair makes a bar hit. An end with
/// no partner end hit at all on its bar, and every end of a short paddle, becomes a single-ended
/// bar hit when above threshold. With both ends above threshold, v the bar's light speed:
///   meantime = (t_north + t_south) / 2 - HALFPADDLE / v      (ns)
///   pos      = (t_south - t_north) / 2 * v                   (cm, + toward the north end)
///   dE       = sqrt(E_north E_south) exp(HALFPADDLE / ATTEN_LENGTH)
/// The end hits are taken under the tag of "TOF:TOF_POINT_TAG" (empty: the calibrated hits); an
/// end hit outside the wall's numbering is dropped with a message naming its plane and bar.
class DTOFPaddleHit_factory : public mota::JFactory<DTOFPaddleHit> {
 public:
  DTOFPaddleHit_factory();

  std::string TOF_POINT_TAG;
  double C_EFFECTIVE = 0.0;               ///< cm/ns
  double HALFPADDLE = 0.0;                ///< cm
  double E_THRESHOLD = 0.0;               ///< GeV
  double ATTEN_LENGTH = 0.0;              ///< cm
  double ENERGY_ATTEN_FACTOR = 0.0;       ///< exp(HALFPADDLE / ATTEN_LENGTH)
  double TIME_COINCIDENCE_CUT = 0.0;      ///< 2 HALFPADDLE / C_EFFECTIVE, ns
  std::vector<double> propagation_speed;  ///< cm/ns, plane * 44 + bar - 1
  std::vector<const DTOFGeometry*> TOFGeom;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  using EndHits = std::vector<const DTOFHit*>;
  /// Appends the plane's pairs, then its north singles, then its south singles.
  void MakeBarHits(const EndHits& north, const EndHits& south, int first_short, int last_short);
  void MakeSingles(const EndHits& ends, const EndHits& other_ends, bool north, int first_short,
                   int last_short);
  void DeriveCrossing(DTOFPaddleHit& hit) const;
};

#endif
