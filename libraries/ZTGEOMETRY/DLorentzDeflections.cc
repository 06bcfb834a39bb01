#include <ZTGEOMETRY/DLorentzDeflections.h>

#include <MOTA/JCalibration.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

DLorentzDeflections::DLorentzDeflections(const DMagneticFieldMap* bfield,
                                         mota::JCalibration* calib) {
  std::map<std::string, double> parms;
  if (calib && !calib->Get("FDC/lorentz_deflection_parms", parms)) {
    const struct {
      const char* key;
      double* member;
    } keys[] = {{"nr_par1", &nr_par1_},
                {"nr_par2", &nr_par2_},
                {"nz_par1", &nz_par1_},
                {"nz_par2", &nz_par2_}};
    for (const auto& key : keys) {
      const auto found = parms.find(key.key);
      if (found != parms.end()) *key.member = found->second;
    }
  }
  const int nr = static_cast<int>(std::lround(kRmax / kStep)) + 1;
  const int nz = static_cast<int>(std::lround((kZmax - kZmin) / kStep)) + 1;
  std::vector<std::array<double, 4>> rows;
  rows.reserve(static_cast<size_t>(nr) * nz);
  for (int i = 0; i < nr; ++i) {
    const double r = i * kStep;
    for (int j = 0; j < nz; ++j) {
      const double z = kZmin + j * kStep;
      double Bx = 0, By = 0, Bz = 0;
      if (bfield) bfield->GetField(r, 0.0, z, Bx, By, Bz, 0);
      const double Br = std::hypot(Bx, By);
      rows.push_back({r, z, nr_par1_ * Bz * (1 + nr_par2_ * Br), (nz_par1_ + nz_par2_ * Bz) * Br});
    }
  }
  std::string error;
  table_.Build(rows, error);  // a regular grid by construction
}

double DLorentzDeflections::GetLorentzCorrection(double x, double y, double z, double alpha,
                                                 double dx) const {
  const double r = std::sqrt(x * x + y * y);
  if (!table_.Contains(r, z)) return 0.0;
  DFieldGrid2D<2>::Values n;
  table_.Bilinear(r, z, n);
  return dx * (n[1] * std::sin(alpha) + n[0] * std::cos(alpha));
}
