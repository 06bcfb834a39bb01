#include "BCAL_init.h"

#include <BCAL/DBCALClump_factory.h>
#include <BCAL/DBCALCluster_factory.h>
#include <BCAL/DBCALGeometry_factory.h>
#include <BCAL/DBCALHit_factory.h>
#include <BCAL/DBCALIncidentParticle.h>
#include <BCAL/DBCALPoint_factory.h>
#include <BCAL/DBCALShower_factory.h>
#include <BCAL/DBCALShower_factory_CURVATURE.h>
#include <BCAL/DBCALShower_factory_KLOE.h>
#include <BCAL/DBCALShower_factory_MORVANE.h>
#include <BCAL/DBCALShower_factory_RQ.h>
#include <BCAL/DBCALSiPMHit.h>
#include <BCAL/DBCALSiPMSpectrum.h>
#include <BCAL/DBCALTDCHit_factory.h>
#include <BCAL/DBCALTruthCell.h>
#include <BCAL/DBCALTruthShower.h>
#include <BCAL/DBCALUnifiedHit_factory.h>
#include <DAQ/DBCALDigiHit.h>
#include <DAQ/DBCALTDCDigiHit.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

#include <TROOT.h>

#include <mutex>

jerror_t BCAL_init(mota::JEventLoop* loop) {
  // The clump factories of every processing thread fit with ROOT's function objects.
  static std::once_flag root_threads;
  std::call_once(root_threads, [] { ROOT::EnableThreadSafety(); });

  loop->AddFactory(new mota::JFactory<DBCALDigiHit>());
  loop->AddFactory(new mota::JFactory<DBCALTDCDigiHit>());
  loop->AddFactory(new DBCALHit_factory());
  loop->AddFactory(new mota::JFactory<DBCALIncidentParticle>());
  loop->AddFactory(new DBCALTDCHit_factory());
  loop->AddFactory(new mota::JFactory<DBCALSiPMHit>());
  loop->AddFactory(new mota::JFactory<DBCALSiPMSpectrum>());
  loop->AddFactory(new mota::JFactory<DBCALSiPMSpectrum>("TRUTH"));
  loop->AddFactory(new DBCALGeometry_factory());
  loop->AddFactory(new DBCALShower_factory_RQ());
  loop->AddFactory(new DBCALShower_factory_KLOE());
  loop->AddFactory(new DBCALShower_factory_CURVATURE());
  loop->AddFactory(new DBCALShower_factory());
  loop->AddFactory(new DBCALCluster_factory());
  loop->AddFactory(new DBCALCluster_factory_SINGLE());
  loop->AddFactory(new mota::JFactory<DBCALTruthShower>());
  loop->AddFactory(new mota::JFactory<DBCALTruthCell>());
  loop->AddFactory(new DBCALPoint_factory());
  loop->AddFactory(new DBCALUnifiedHit_factory());
  loop->AddFactory(new DBCALClump_factory());
  loop->AddFactory(new DBCALShower_factory_MORVANE());
  return NOERROR;
}
