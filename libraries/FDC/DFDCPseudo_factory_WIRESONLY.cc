#include "DFDCPseudo_factory_WIRESONLY.h"

#include <FDC/DFDCIntersection.h>

#include <cmath>

namespace {
constexpr double kWireError = 0.2886751345948129;  // 1/sqrt(12) cm
}

jerror_t DFDCPseudo_factory_WIRESONLY::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DFDCIntersection*> intersections;
  loop->Get(intersections);
  for (const DFDCIntersection* crossing : intersections) {
    MakePseudo(crossing->hit1, crossing->wire1, crossing->pos);
    MakePseudo(crossing->hit2, crossing->wire2, crossing->pos);
  }
  return NOERROR;
}

void DFDCPseudo_factory_WIRESONLY::MakePseudo(const DFDCHit* hit, const DFDCWire* wire,
                                              const DVector3& pos) {
  auto* point = new DFDCPseudo;
  const DVector2 R(pos.x(), pos.y());
  const DVector2 d(wire->udir.x(), wire->udir.y());
  const DVector2 a(wire->origin.x(), wire->origin.y());
  point->w = R.X() * d.Y() - R.Y() * d.X();
  point->dw = kWireError;
  point->s = (R - a) * d;
  point->ds = kWireError;
  point->wire = wire;
  point->time = static_cast<double>(hit->t);
  point->status = 1;
  point->xy = R;

  // Rot^T diag(dw^2, ds^2) Rot with Rot = ((c, -sn), (sn, c)) for the wire angle.
  const double c = static_cast<double>(std::cos(wire->angle));
  const double sn = static_cast<double>(std::sin(wire->angle));
  const double var_w = point->dw * point->dw;
  const double var_s = point->ds * point->ds;
  point->covxx = c * c * var_w + sn * sn * var_s;
  point->covxy = c * sn * (var_s - var_w);
  point->covyy = sn * sn * var_w + c * c * var_s;
  _data.push_back(point);
}
