// The enumerations of the kinematic fit: what a reaction asks the fit to constrain, the kinds of
// pull, and the roles a particle can play in a fit. The numbers are stored in files and trees and
// must never change.
#ifndef VEXMOOR_DKINFIT_TYPES_H
#define VEXMOOR_DKINFIT_TYPES_H

/// The kinematic fit of a reaction.
enum DKinFitType {
  d_NoFit = 0,
  d_P4Fit = 1,              ///< four-momentum conservation and the masses of decaying particles
  d_VertexFit = 2,          ///< common vertices
  d_SpacetimeFit = 3,       ///< common vertices and vertex times
  d_P4AndVertexFit = 4,     ///< both of d_P4Fit and d_VertexFit
  d_P4AndSpacetimeFit = 5,  ///< both of d_P4Fit and d_SpacetimeFit
};

/// The kind of a pull; maps keyed by it iterate in this order.
enum DKinFitPullType {
  d_EPull = 0,
  d_PxPull = 1,
  d_PyPull = 2,
  d_PzPull = 3,
  d_XxPull = 4,
  d_XyPull = 5,
  d_XzPull = 6,
  d_TPull = 7,
};

/// The role of a particle in a fit.
enum DKinFitParticleType {
  d_DetectedParticle = 0,  ///< measured; fixed where its covariance has no variance
  d_BeamParticle = 1,      ///< the beam: measured like a detected particle, or fixed
  d_TargetParticle = 2,    ///< at rest, fixed
  d_MissingParticle = 3,   ///< momentum unknown (three unknowns of the fit), mass known
  d_DecayingParticle = 4,  ///< four-momentum given by conservation in the step that defines it
};

#endif  // VEXMOOR_DKINFIT_TYPES_H
