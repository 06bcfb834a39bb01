// DMagneticFieldMap: the solenoid field (the contract of DMagneticField), with its z component
// alone. A map of type DMagneticFieldMapNoField means that the field is off.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAP_H
#define ZTGEOMETRY_DMAGNETICFIELDMAP_H

#include <ZTGEOMETRY/DMagneticField.h>

class DMagneticFieldMap : public DMagneticField {
 public:
  using DMagneticField::GetField;
  /// z component of the field, tesla.
  virtual double GetBz(double x, double y, double z) const = 0;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAP_H
