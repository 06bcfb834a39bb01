#ifndef FCAL_DFCALSHOWER_H
#define FCAL_DFCALSHOWER_H

#include <DVector3.h>
#include <MOTA/JObject.h>

/// A photon or electron shower in the forward calorimeter: the energy corrected for the
/// non-linear response, x and y of the cluster centroid, z of the shower maximum, and the time
/// corrected for the light's travel to the back of the blocks. Showers made from clusters
/// carry their cluster as associated object.
class DFCALShower : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFCALShower)

  DFCALShower() = default;

  double getEnergy() const { return fEnergy; }
  double getTime() const { return fTime; }
  DVector3 getPosition() const { return fPosition; }
  DVector3 getPositionError() const { return fPositionError; }

  void setEnergy(double energy) { fEnergy = energy; }
  void setTime(double time) { fTime = time; }
  void setPosition(const DVector3& position) {
    fPosition.SetXYZ(position.X(), position.Y(), position.Z());
  }
  void setPosError(double dx, double dy, double dz) { fPositionError.SetXYZ(dx, dy, dz); }

  void toStrings(Row& rows) const override {
    AddString(rows, "E(GeV)", "%6.2f", fEnergy);
    AddString(rows, "X(cm)", "%7.2f", fPosition.X());
    AddString(rows, "Y(cm)", "%7.2f", fPosition.Y());
    AddString(rows, "Z(cm)", "%7.2f", fPosition.Z());
    AddString(rows, "t(ns)", "%7.2f", fTime);
  }

  double fEnergy = 0.0;     ///< GeV
  double fTime = 0.0;       ///< ns
  DVector3 fPosition;       ///< detector frame, cm
  DVector3 fPositionError;  ///< cm
};

#endif
