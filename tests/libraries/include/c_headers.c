/* The C headers compiled as C: the flat record interface and C programs include them. The
 * functions below give the C answers to the C++ tests, which compare them with their own. */
#include <DetectorSystem.h>
#include <particleType.h>

double c_ParticleMass(int type) {
  return ParticleMass((Particle_t)type);
}
int c_ParticleCharge(int type) {
  return ParticleCharge((Particle_t)type);
}
int c_PDGtype(int type) {
  return PDGtype((Particle_t)type);
}
int c_PDGtoPType(int pdg) {
  return (int)PDGtoPType(pdg);
}
const char* c_ParticleType(int type) {
  return ParticleType((Particle_t)type);
}
const char* c_ParticleName_ROOT(int type) {
  return ParticleName_ROOT((Particle_t)type);
}
int c_IsFixedMass(int type) {
  return IsFixedMass((Particle_t)type);
}
int c_IsResonance(int type) {
  return IsResonance((Particle_t)type);
}
int c_Is_FinalStateParticle(int type) {
  return Is_FinalStateParticle((Particle_t)type);
}
int c_IsDetachedVertex(int type) {
  return IsDetachedVertex((Particle_t)type);
}
int c_ParticleMultiplexPower(int type) {
  return ParticleMultiplexPower((Particle_t)type);
}
int c_RemapParticleID(int type) {
  return (int)RemapParticleID((Particle_t)type);
}
const char* c_SystemName(int sys) {
  return SystemName((DetectorSystem_t)sys);
}
int c_NameToSystem(const char* name) {
  return (int)NameToSystem(name);
}
int c_SizeOfParticleType(void) {
  return (int)sizeof(Particle_t);
}
