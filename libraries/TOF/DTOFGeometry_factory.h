#ifndef TOF_DTOFGEOMETRY_FACTORY_H
#define TOF_DTOFGEOMETRY_FACTORY_H

#include <MOTA/JFactory.h>
#include <TOF/DTOFGeometry.h>

/// Builds the wall's geometry from the detector description at the loop's first request and keeps
/// it for the loop's life (the factory is persistent): later runs are served the first run's wall.
class DTOFGeometry_factory : public mota::JFactory<DTOFGeometry> {
 public:
  DTOFGeometry_factory() = default;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
};

#endif
