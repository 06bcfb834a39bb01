#include <TGeoManager.h>
#include <TGeoMatrix.h>

#include <cmath>

TGeoIdentity* gGeoIdentity = nullptr;

namespace {
constexpr double kDegree = M_PI / 180;
}

const Double_t TGeoMatrix::kNoTranslation[3] = {0, 0, 0};
const Double_t TGeoMatrix::kNoRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TGeoMatrix::TGeoMatrix(const char* name) : TNamed(name, "") {
  if (gGeoManager) gGeoManager->Adopt(this);
}

void TGeoMatrix::MasterToLocal(const Double_t* master, Double_t* local) const {
  const Double_t* t = GetTranslation();
  const Double_t* r = GetRotationMatrix();
  const double d[3] = {master[0] - t[0], master[1] - t[1], master[2] - t[2]};
  for (int j = 0; j < 3; ++j)
    local[j] = r[j] * d[0] + r[3 + j] * d[1] + r[6 + j] * d[2];
}

void TGeoMatrix::LocalToMaster(const Double_t* local, Double_t* master) const {
  const Double_t* t = GetTranslation();
  const Double_t* r = GetRotationMatrix();
  double m[3];
  for (int i = 0; i < 3; ++i)
    m[i] = t[i] + r[3 * i] * local[0] + r[3 * i + 1] * local[1] + r[3 * i + 2] * local[2];
  for (int i = 0; i < 3; ++i)
    master[i] = m[i];
}

TGeoIdentity::TGeoIdentity(const char* name) : TGeoMatrix(name) {}

TGeoTranslation::TGeoTranslation(Double_t dx, Double_t dy, Double_t dz)
    : TGeoTranslation("", dx, dy, dz) {}

TGeoTranslation::TGeoTranslation(const char* name, Double_t dx, Double_t dy, Double_t dz)
    : TGeoMatrix(name), fTranslation{dx, dy, dz} {}

TGeoRotation::TGeoRotation() : TGeoMatrix("") {}

TGeoRotation::TGeoRotation(const char* name, Double_t theta1, Double_t phi1, Double_t theta2,
                           Double_t phi2, Double_t theta3, Double_t phi3)
    : TGeoMatrix(name) {
  const double theta[3] = {theta1, theta2, theta3};
  const double phi[3] = {phi1, phi2, phi3};
  for (int j = 0; j < 3; ++j) {
    const double st = std::sin(theta[j] * kDegree);
    fRotation[j] = st * std::cos(phi[j] * kDegree);
    fRotation[3 + j] = st * std::sin(phi[j] * kDegree);
    fRotation[6 + j] = std::cos(theta[j] * kDegree);
  }
}

TGeoCombiTrans::TGeoCombiTrans(Double_t dx, Double_t dy, Double_t dz, TGeoRotation* rot)
    : TGeoCombiTrans("", dx, dy, dz, rot) {}

TGeoCombiTrans::TGeoCombiTrans(const char* name, Double_t dx, Double_t dy, Double_t dz,
                               TGeoRotation* rot)
    : TGeoMatrix(name), fTranslation{dx, dy, dz}, fRotation(rot) {}
