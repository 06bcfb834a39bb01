#ifndef FDC_DFDCINTERSECTION_FACTORY_H
#define FDC_DFDCINTERSECTION_FACTORY_H

#include <DFDCWire.h>
#include <FDC/DFDCIntersection.h>
#include <MOTA/JFactory.h>

#include <vector>

/// Crosses every wire hit of a layer with every wire hit of the next layer of the same package,
/// from the wire geometry alone (times, charges and strips take no part). Events with more than
/// 1056 chamber hits are passed over. The factory owns the run's wires, to which the crossings
/// point.
class DFDCIntersection_factory : public mota::JFactory<DFDCIntersection> {
 public:
  DFDCIntersection_factory() = default;
  ~DFDCIntersection_factory() override;

  using Layers = std::vector<std::vector<const DFDCHit*>>;

  /// Crosses each layer of one package with the next; the crossings go to the factory's list.
  void MakeIntersectionPoints(const Layers& hits_by_layer);
  /// Appends, newly made, every crossing of a hit of `layer1` with a hit of `layer2` that lies
  /// on both wires.
  void FindIntersections(const std::vector<const DFDCHit*>& layer1,
                         const std::vector<const DFDCHit*>& layer2,
                         std::vector<DFDCIntersection*>& intersections);
  /// As MakeIntersectionPoints, keeping only crossings that are unambiguous on one of their
  /// wires, or chained through a shared wire to a crossing of the next pair within 2 cm.
  void MakeRestrictedIntersectionPoints(const Layers& hits_by_layer);

  std::vector<Layers> fdchits_by_package;
  double MAX_DIST2 = 4.0;                        ///< cm^2
  std::vector<std::vector<DFDCWire*>> fdcwires;  ///< owned; layer l at l - 1, wire w at w - 1
  bool USE_FDC = false;
  bool DEBUG_LEVEL = false;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  const DFDCWire* WireOf(const DFDCHit* hit) const;
  void DeleteWires();
};

#endif
