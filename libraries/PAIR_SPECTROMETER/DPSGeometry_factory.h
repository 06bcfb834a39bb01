#ifndef PAIR_SPECTROMETER_DPSGEOMETRY_FACTORY_H
#define PAIR_SPECTROMETER_DPSGEOMETRY_FACTORY_H

#include <PAIR_SPECTROMETER/DPSGeometry.h>
#include <TAGGER/DRunGeometry_factory.h>

/// One pair-spectrometer geometry per run for its tag.
class DPSGeometry_factory : public DRunGeometry_factory<DPSGeometry> {
 public:
  using DRunGeometry_factory<DPSGeometry>::DRunGeometry_factory;
};

#endif
