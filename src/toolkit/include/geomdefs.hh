#ifndef GEOMDEFS_HH
#define GEOMDEFS_HH

#include "globals.hh"

/// Distance that stands for "never": 9.0e99 mm.
constexpr G4double kInfinity = 9.0E99;
constexpr G4int kMinMeshSections = 3;
constexpr G4int kMaxMeshSections = 37;
constexpr G4double kMeshAngleDefault = 0.7853981633974483;  // pi/4

enum EAxis { kXAxis, kYAxis, kZAxis, kRho, kRadial3D, kPhi, kUndefined };
enum EInside { kOutside, kSurface, kInside };
enum EVolume { kNormal, kReplica, kParameterised, kExternal };

#endif
