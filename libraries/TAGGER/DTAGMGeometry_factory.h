#ifndef TAGGER_DTAGMGEOMETRY_FACTORY_H
#define TAGGER_DTAGMGEOMETRY_FACTORY_H

#include <TAGGER/DRunGeometry_factory.h>
#include <TAGGER/DTAGMGeometry.h>

/// One microscope geometry per run for its tag ("" or "mc").
class DTAGMGeometry_factory : public DRunGeometry_factory<DTAGMGeometry> {
 public:
  using DRunGeometry_factory<DTAGMGeometry>::DRunGeometry_factory;
};

#endif
