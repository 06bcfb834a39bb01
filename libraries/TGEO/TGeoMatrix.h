#pragma once

#include <TNamed.h>

/// A placement transformation: master = R local + t, lengths in cm. The rotation is stored row
/// by row, R[3 i + j]; its columns are the daughter's axes seen in the mother frame. A matrix
/// made while a geometry manager is current belongs to that manager.
class TGeoMatrix : public TNamed {
 public:
  explicit TGeoMatrix(const char* name = "");
  ~TGeoMatrix() override = default;

  virtual const Double_t* GetTranslation() const { return fTranslation; }
  virtual const Double_t* GetRotationMatrix() const { return fRotation; }
  /// local = R^T (master - t); R is taken as orthonormal.
  virtual void MasterToLocal(const Double_t* master, Double_t* local) const;
  virtual void LocalToMaster(const Double_t* local, Double_t* master) const;

 protected:
  Double_t fTranslation[3] = {0, 0, 0};
  Double_t fRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

/// The unit transformation; the manager keeps one, `gGeoIdentity`.
class TGeoIdentity : public TGeoMatrix {
 public:
  explicit TGeoIdentity(const char* name = "");
};

class TGeoTranslation : public TGeoMatrix {
 public:
  TGeoTranslation(Double_t dx, Double_t dy, Double_t dz);
  TGeoTranslation(const char* name, Double_t dx, Double_t dy, Double_t dz);
};

/// A rotation given by the GEANT3 angles: the polar angle theta_i and azimuth phi_i (degrees)
/// of each daughter axis i in the mother frame; axis i is
/// (sin theta_i cos phi_i, sin theta_i sin phi_i, cos theta_i).
class TGeoRotation : public TGeoMatrix {
 public:
  TGeoRotation();
  TGeoRotation(const char* name, Double_t theta1, Double_t phi1, Double_t theta2, Double_t phi2,
               Double_t theta3, Double_t phi3);
};

/// A rotation followed by a translation: master = R local + (dx, dy, dz). The rotation's
/// matrix is copied; the rotation object stays with the manager.
class TGeoCombiTrans : public TGeoMatrix {
 public:
  TGeoCombiTrans(Double_t dx, Double_t dy, Double_t dz, TGeoRotation* rot);
  TGeoCombiTrans(const char* name, Double_t dx, Double_t dy, Double_t dz, TGeoRotation* rot);
};

R__EXTERN TGeoIdentity* gGeoIdentity;
