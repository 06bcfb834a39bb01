// DMagneticFieldMapPS: the pair-spectrometer magnet's field, with the contract of
// DMagneticField.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAPPS_H
#define ZTGEOMETRY_DMAGNETICFIELDMAPPS_H

#include <ZTGEOMETRY/DMagneticField.h>

class DMagneticFieldMapPS : public DMagneticField {
 public:
  using DMagneticField::GetField;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAPPS_H
