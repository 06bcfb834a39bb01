#ifndef FDC_DFDCINTERSECTION_H
#define FDC_DFDCINTERSECTION_H

#include <DFDCWire.h>
#include <DVector3.h>
#include <FDC/DFDCHit.h>
#include <MOTA/JObject.h>

/// The crossing of two hit wires of neighbouring layers of one package. x and y of `pos` are
/// where the wires' projections on the transverse plane cross, z the mean of the two wire planes
/// (cm). No pointer owns: the hits belong to their supplier, the wires to the factory that made
/// the crossing, which keeps them for the run.
class DFDCIntersection : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCIntersection)

  const DFDCHit* hit1 = nullptr;  ///< the lower layer's hit
  const DFDCHit* hit2 = nullptr;  ///< the next layer's hit
  const DFDCWire* wire1 = nullptr;
  const DFDCWire* wire2 = nullptr;
  DVector3 pos;

  void toStrings(Row& rows) const override {
    AddString(rows, "layer1", "%d", wire1->layer);
    AddString(rows, "wire1", "%d", wire1->wire);
    AddString(rows, "angle1(deg)", "%3.1f",
              static_cast<double>(wire1->angle) * 180.0 / 3.141592653589793);
    AddString(rows, "layer2", "%d", wire2->layer);
    AddString(rows, "wire2", "%d", wire2->wire);
    AddString(rows, "angle2(deg)", "%3.1f",
              static_cast<double>(wire2->angle) * 180.0 / 3.141592653589793);
  }
};

#endif
