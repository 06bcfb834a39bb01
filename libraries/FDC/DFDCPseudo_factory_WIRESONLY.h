#ifndef FDC_DFDCPSEUDO_FACTORY_WIRESONLY_H
#define FDC_DFDCPSEUDO_FACTORY_WIRESONLY_H

#include <DVector3.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JFactory.h>

/// Pseudo-points from the wires alone, tag "WIRESONLY": each crossing of two hit wires gives one
/// point on each of the two wires, both at the crossing, with an error of 1/sqrt(12) cm across
/// and along the wire. `w` is the crossing's coordinate across its wire, R . (d_y, -d_x) for the
/// wire direction d, so that xy = w (d_y, -d_x) + (s + a . d) d for the wire's centre a. The
/// strip members are 0 and `itrack` is -1.
class DFDCPseudo_factory_WIRESONLY : public mota::JFactory<DFDCPseudo> {
 public:
  DFDCPseudo_factory_WIRESONLY() = default;
  ~DFDCPseudo_factory_WIRESONLY() override = default;

  const char* Tag() override { return "WIRESONLY"; }

  void MakePseudo(const DFDCHit* hit, const DFDCWire* wire, const DVector3& pos);

 protected:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
