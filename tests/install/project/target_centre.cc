// A program of one's own over the installed library: the centre of the target along the beam,
// from the detector description the application chooses.
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <iostream>

int main(int argc, char* argv[]) {
  constexpr unsigned kRun = 30000;
  DApplication app(argc, argv);
  const DGeometry* geometry = app.GetDGeometry(kRun);
  double z_cm = 0;
  if (geometry == nullptr || !geometry->GetTargetZ(z_cm)) {
    std::cerr << "target_centre: the description places no target" << std::endl;
    return 1;
  }
  std::cout << "target centre at z = " << z_cm << " cm" << std::endl;
  return 0;
}
