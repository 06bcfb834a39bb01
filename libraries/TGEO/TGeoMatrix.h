#pragma once

#include <TNamed.h>

/// A placement transformation: master = R local + t, lengths in cm. The rotation is given row
/// by row, R[3 i + j]; its columns are the daughter's axes seen in the mother frame. The class
/// is abstract: each kind of transformation gives its translation and rotation. A matrix made
/// while a geometry manager is current belongs to that manager.
class TGeoMatrix : public TNamed {
 public:
  ~TGeoMatrix() override = default;

  virtual const Double_t* GetTranslation() const = 0;
  virtual const Double_t* GetRotationMatrix() const = 0;
  /// local = R^T (master - t); R is taken as orthonormal.
  virtual void MasterToLocal(const Double_t* master, Double_t* local) const;
  virtual void LocalToMaster(const Double_t* local, Double_t* master) const;

 protected:
  explicit TGeoMatrix(const char* name = "");

  static const Double_t kNoTranslation[3];
  static const Double_t kNoRotation[9];
};

/// The unit transformation; the manager keeps one, `gGeoIdentity`.
class TGeoIdentity : public TGeoMatrix {
 public:
  explicit TGeoIdentity(const char* name = "");
  const Double_t* GetTranslation() const override { return kNoTranslation; }
  const Double_t* GetRotationMatrix() const override { return kNoRotation; }
};

class TGeoTranslation : public TGeoMatrix {
 public:
  TGeoTranslation(Double_t dx, Double_t dy, Double_t dz);
  TGeoTranslation(const char* name, Double_t dx, Double_t dy, Double_t dz);
  const Double_t* GetTranslation() const override { return fTranslation; }
  const Double_t* GetRotationMatrix() const override { return kNoRotation; }

 private:
  Double_t fTranslation[3];
};

/// A rotation given by the GEANT3 angles: the polar angle theta_i and azimuth phi_i (degrees)
/// of each daughter axis i in the mother frame; axis i is
/// (sin theta_i cos phi_i, sin theta_i sin phi_i, cos theta_i).
class TGeoRotation : public TGeoMatrix {
 public:
  TGeoRotation();
  TGeoRotation(const char* name, Double_t theta1, Double_t phi1, Double_t theta2, Double_t phi2,
               Double_t theta3, Double_t phi3);
  const Double_t* GetTranslation() const override { return kNoTranslation; }
  const Double_t* GetRotationMatrix() const override { return fRotation; }

 private:
  Double_t fRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

/// A rotation followed by a translation: master = R local + (dx, dy, dz). It refers to the
/// rotation it is given, which it does not own (the manager does) and which must outlive it;
/// without one it does not rotate.
class TGeoCombiTrans : public TGeoMatrix {
 public:
  TGeoCombiTrans(Double_t dx, Double_t dy, Double_t dz, TGeoRotation* rot);
  TGeoCombiTrans(const char* name, Double_t dx, Double_t dy, Double_t dz, TGeoRotation* rot);
  const Double_t* GetTranslation() const override { return fTranslation; }
  const Double_t* GetRotationMatrix() const override {
    return fRotation ? fRotation->GetRotationMatrix() : kNoRotation;
  }
  TGeoRotation* GetRotation() const { return fRotation; }

 private:
  Double_t fTranslation[3];
  TGeoRotation* fRotation;
};

R__EXTERN TGeoIdentity* gGeoIdentity;
