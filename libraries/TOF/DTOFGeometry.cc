#include "DTOFGeometry.h"

#include <cmath>

int DTOFGeometry::y2bar(double y) const {
  constexpr int kTopBar = 44;
  if (y > YPOS[kTopBar]) return kTopBar;
  if (y <= YPOS[1]) return 1;

  // Bisection over bars 1 to 44; from y > YPOS[1] its last midpoint lies between 2 and 43.
  int jl = -1;
  int ju = kTopBar;
  int jm = 0;
  while (ju - jl > 1) {
    jm = (jl + ju) >> 1;
    if (y >= YPOS[jm]) {
      jl = jm;
    } else {
      ju = jm;
    }
  }
  const double here = std::fabs(y - YPOS[jm]);
  if (here > std::fabs(y - YPOS[jm - 1])) return jm - 1;
  if (here <= std::fabs(y - YPOS[jm + 1])) return jm;
  return jm + 1;
}
