#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DVertex_factory_THROWN.h>

jerror_t DVertex_factory_THROWN::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DMCThrown*> thrown;
  loop->Get(thrown);
  if (thrown.empty()) return RESOURCE_UNAVAILABLE;
  auto* vertex = new DVertex;
  const DVector3 position = thrown.front()->position();
  vertex->dSpacetimeVertex.SetXYZT(position.X(), position.Y(), position.Z(),
                                   thrown.front()->time());
  _data.push_back(vertex);
  return NOERROR;
}
