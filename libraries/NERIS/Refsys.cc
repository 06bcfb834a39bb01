#include <NERIS/Refsys.h>

#include <cmath>

namespace neris {

int Refsys::fVolumes = 0;
std::map<int, std::map<std::string, std::vector<int>>> Refsys::fIdentifierTable;

// With R = Rz(c) Ry(b) Rx(a):  R20 = -sin b,  R21 = cos b sin a,  R22 = cos b cos a,
// R10 = sin c cos b,  R00 = cos c cos b.  At cos b = 0 only a - c (or a + c) is defined; a = 0.
std::array<double, 3> Refsys::getRotation() const {
  const double sb = -fRmatrix[2][0];
  const double cb = std::hypot(fRmatrix[0][0], fRmatrix[1][0]);
  const double b = std::atan2(sb, cb);
  if (cb > 1e-12) {
    return {std::atan2(fRmatrix[2][1], fRmatrix[2][2]), b,
            std::atan2(fRmatrix[1][0], fRmatrix[0][0])};
  }
  return {0.0, b, std::atan2(-fRmatrix[0][1], fRmatrix[1][1])};
}

void Refsys::setRotation(double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  const double r[3][3] = {{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
                          {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
                          {-sb, cb * sa, cb * ca}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      fRmatrix[i][j] = r[i][j];
  }
}

}  // namespace neris
