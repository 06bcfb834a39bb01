#ifndef TAGGER_DTAGHGEOMETRY_FACTORY_H
#define TAGGER_DTAGHGEOMETRY_FACTORY_H

#include <TAGGER/DRunGeometry_factory.h>
#include <TAGGER/DTAGHGeometry.h>

/// One hodoscope geometry per run for its tag ("" or "mc").
class DTAGHGeometry_factory : public DRunGeometry_factory<DTAGHGeometry> {
 public:
  using DRunGeometry_factory<DTAGHGeometry>::DRunGeometry_factory;
};

#endif
