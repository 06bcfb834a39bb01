#ifndef G4PHYSICALCONSTANTS_HH
#define G4PHYSICALCONSTANTS_HH

#include <CLHEP/Units/PhysicalConstants.h>

using CLHEP::Avogadro;
using CLHEP::c_light;
using CLHEP::electron_mass_c2;
using CLHEP::eplus;
using CLHEP::halfpi;
using CLHEP::k_Boltzmann;
using CLHEP::pi;
using CLHEP::proton_mass_c2;
using CLHEP::STP_Pressure;
using CLHEP::STP_Temperature;
using CLHEP::twopi;
using CLHEP::universe_mean_density;

#endif
