#ifndef G4NAVIGATOR_HH
#define G4NAVIGATOR_HH

#include <vector>

#include "G4NavigationHistory.hh"
#include "G4TouchableHandle.hh"

class G4LogicalVolume;
class G4SmartVoxelHeader;
class G4VSolid;

/// Locates points in a volume tree and finds the distance along a ray to the
/// next boundary. One navigator per thread and world; its state is the
/// history of the last located point. Placed daughters are searched through
/// the mother's spatial index; the cells of a division by direct indexing.
/// On a boundary the direction decides: a point on a daughter's surface
/// heading in is in the daughter, one on its own volume's surface heading out
/// is in the mother.
class G4Navigator {
 public:
  G4Navigator();
  virtual ~G4Navigator();
  G4Navigator(const G4Navigator&) = delete;
  G4Navigator& operator=(const G4Navigator&) = delete;

  void SetWorldVolume(G4VPhysicalVolume* pWorld);
  G4VPhysicalVolume* GetWorldVolume() const { return fTopPhysical; }

  virtual G4VPhysicalVolume* LocateGlobalPointAndSetup(const G4ThreeVector& point,
                                                       const G4ThreeVector* direction = nullptr,
                                                       const G4bool pRelativeSearch = true,
                                                       const G4bool ignoreDirection = true);
  virtual void LocateGlobalPointWithinVolume(const G4ThreeVector& position);
  /// Locates a point reached from the current volume by a step that gives no hint of the
  /// boundary it crossed, with the answer of a search from the top; a point on a boundary is
  /// taken along the direction of the crossing that a curved step left deferred, if any, else
  /// along `direction`. The current path is kept
  /// down to the deepest level whose volumes a search from the top would pick again, then the
  /// search goes down from there. A level is kept when its volume holds the point and none of
  /// the siblings the search would try first does: an inside test, and the bounding boxes of
  /// the siblings listed before it in the point's index cell. Checking every level of the path,
  /// not only the last, keeps that answer where daughters jut out of their mothers or overlap.
  /// A level is kept untested while the point lies within the clearance measured where it was
  /// last tested, and a path kept whole is not searched below where the point lies within the
  /// safety that the last step measured at its start.
  G4VPhysicalVolume* RelocateAlongPath(const G4ThreeVector& point, const G4ThreeVector& direction);
  void LocateGlobalPointAndUpdateTouchableHandle(const G4ThreeVector& position,
                                                 const G4ThreeVector& direction,
                                                 G4TouchableHandle& oldTouchableToUpdate,
                                                 const G4bool RelativeSearch = true);
  void LocateGlobalPointAndUpdateTouchable(const G4ThreeVector& position,
                                           const G4ThreeVector& direction,
                                           G4VTouchable* touchableToUpdate,
                                           const G4bool RelativeSearch = true);

  /// Distance along the direction to the next boundary. When no boundary lies
  /// within the proposed length the result is at least that length.
  virtual G4double ComputeStep(const G4ThreeVector& pGlobalPoint, const G4ThreeVector& pDirection,
                               const G4double pCurrentProposedStepLength, G4double& pNewSafety);
  /// As ComputeStep, for a caller that has no use for the safety: the isotropic distances are
  /// not measured, and a segment within the last safety that ComputeStep measured, the point
  /// not located since, is answered kInfinity without a search.
  virtual G4double ComputeStepWithoutSafety(const G4ThreeVector& pGlobalPoint,
                                            const G4ThreeVector& pDirection,
                                            const G4double pCurrentProposedStepLength);
  /// The step state that ComputeStepWithoutSafety(p, v, length) leaves, for a caller that
  /// drops the length: the step is taken when the navigator is next used. When that use is a
  /// relocation along the path, which sets the rest of the state afresh, only the exit normal
  /// outlasts it: the step is then taken, in the path it started from, if and when the exit
  /// normal is asked for before the next step.
  virtual void DeferStepWithoutSafety(const G4ThreeVector& p, const G4ThreeVector& v,
                                      G4double length);
  virtual G4double ComputeSafety(const G4ThreeVector& globalpoint,
                                 const G4double pProposedMaxLength = kInfinity,
                                 const G4bool keepState = true);
  void SetGeometricallyLimitedStep() { fWasLimitedByGeometry = true; }

  G4TouchableHistory* CreateTouchableHistory() const;
  G4TouchableHandle CreateTouchableHistoryHandle() const;

  /// Unit normal of the surface crossed by the last step (global frame),
  /// pointing out of the volume left; valid only after a geometry-limited step.
  virtual G4ThreeVector GetGlobalExitNormal(const G4ThreeVector& point, G4bool* valid);
  virtual G4ThreeVector GetLocalExitNormal(G4bool* valid);

  const G4AffineTransform& GetGlobalToLocalTransform() const;
  const G4AffineTransform GetLocalToGlobalTransform() const;
  G4bool EnteredDaughterVolume() const { return fEnteredDaughter; }
  G4bool ExitedMotherVolume() const { return fExitedMother; }
  void ResetStackAndState();
  G4int GetVerboseLevel() const { return fVerbose; }
  void SetVerboseLevel(G4int level) { fVerbose = level; }
  void SetPushVerbosity(G4bool mode) { fWarnPush = mode; }
  void CheckMode(G4bool mode) { fCheck = mode; }

 private:
  /// ComputeStep, measuring the safety into *pNewSafety when that is not null.
  G4double Step(const G4ThreeVector& pGlobalPoint, const G4ThreeVector& pDirection,
                G4double pCurrentProposedStepLength, G4double* pNewSafety);
  /// Whether the segment from p along v over length lies within the sphere of the last safety
  /// measured in the current volume, where no boundary of the volume or its daughters is.
  G4bool WithinSafety(const G4ThreeVector& p, const G4ThreeVector& v, G4double length) const;
  /// Step's answer and state for such a segment, found without a search.
  G4double StepWithinSafety(const G4ThreeVector& p, const G4ThreeVector& v, G4double length);
  /// Takes a deferred step that is still to be taken in the current path.
  void TakeDeferredStep();
  /// Takes a step deferred before a relocation for its exit normal alone, leaving the rest of
  /// the state as the relocation set it.
  void TakeDeferredExitNormal();
  /// Whether the exit normal is computed, or is that of the mother's or a daughter's surface.
  enum class ExitNormal { kKnown, kOfMother, kOfDaughter };
  void SetPendingNormal(ExitNormal kind, const G4VSolid* mother, const G4VPhysicalVolume* daughter,
                        const G4ThreeVector& q, const G4AffineTransform& toLocal);
  G4ThreeVector EnteringNormal(const G4VPhysicalVolume* d, const G4ThreeVector& q,
                               const G4AffineTransform& toLocal) const;
  /// Computes an exit normal left pending by the last step.
  void ResolvePendingNormal();
  /// Sets the cells of every division on the path to the located copies.
  void SetupPathCells() const;
  /// The solid of the history's level n, with a cell's dimensions and
  /// placement restored for a division.
  G4VSolid* LevelSolid(G4int n) const;
  /// Whether a point of the current volume's frame lies in it for a walker
  /// heading along v (nullptr: any surface point counts as in); v is turned by turn into the
  /// solid's frame, when given, only where the direction decides: on the surface.
  G4bool Contains(const G4VSolid* solid, const G4ThreeVector& p, const G4ThreeVector* v,
                  const G4RotationMatrix* turn = nullptr) const;
  /// Whether a search from the top, having reached level n - 1 of the history, would go on
  /// into the volume of level n.
  G4bool SearchPicksLevel(G4int n, const G4ThreeVector& globalPoint, const G4ThreeVector& dir);
  /// SearchPicksLevel for RelocateAlongPath, level 0 included (the world holds the point),
  /// answered without a test for a point within the level's clearance, and the clearance
  /// measured afresh where the level is tested and kept.
  G4bool LevelKept(G4int n, const G4ThreeVector& globalPoint, const G4ThreeVector& dir);
  /// A distance that a point of level n can move, in any direction, with the search from the
  /// top still picking the level's volume strictly inside it: the least of its distance to the
  /// volume's surface, to the siblings tried before it and to the walls of its index cell.
  /// 0 for a division's cell, which is always tested.
  G4double LevelClearance(G4int n, const G4ThreeVector& globalPoint) const;
  /// Whether the volume of the history's level n holds a global point, heading along dir.
  G4bool LevelHolds(G4int n, const G4ThreeVector& globalPoint, const G4ThreeVector* dir) const;
  /// Descends from the top of the history into the deepest volume holding p.
  void Descend(const G4ThreeVector& globalPoint, const G4ThreeVector* globalDirection);
  /// Descends as Descend, then leaves the division cells of the path set to its copies; without
  /// searchDaughters, for a point that the caller knows none of the current volume's daughters
  /// holds, stays where it is.
  G4VPhysicalVolume* DescendAndSetup(const G4ThreeVector& globalPoint, const G4ThreeVector* dir,
                                     G4bool searchDaughters = true);
  /// The cell of a division holding local point p, or -1; sets its placement.
  G4int LocateCell(G4VPhysicalVolume* division, const G4ThreeVector& p, const G4ThreeVector* v);
  G4bool SetupCell(G4VPhysicalVolume* division, G4int copyNo) const;
  /// Whether cell copy of the division holds p (mother's frame), heading along v.
  G4bool CellHolds(G4VPhysicalVolume* division, G4int copy, const G4ThreeVector& p,
                   const G4ThreeVector* v) const;
  G4double DaughterStep(G4LogicalVolume* lv, const G4ThreeVector& p, const G4ThreeVector& v,
                        G4double limit, G4int& candidate, G4double& safety);
  G4double DaughterSafety(G4LogicalVolume* lv, const G4ThreeVector& p) const;
  /// Distance along v into daughter i, looked for no further than limit (beyond it, any value
  /// above limit); kInfinity without a search where the caller knows the line misses it
  /// (!mayMeet). A positive safety is lowered to the daughter's distance either way.
  G4double DistanceToDaughter(G4LogicalVolume* lv, G4int i, const G4ThreeVector& p,
                              const G4ThreeVector& v, G4double limit, G4double& safety,
                              G4bool mayMeet = true) const;
  G4SmartVoxelHeader* IndexOf(G4LogicalVolume* lv) const;

  G4VPhysicalVolume* fTopPhysical = nullptr;
  G4NavigationHistory fHistory;
  G4bool fWasLimitedByGeometry = false;
  G4bool fEntering = false, fExiting = false;
  G4bool fEnteredDaughter = false, fExitedMother = false;
  G4int fBlockedDaughter = -1;  // index of the daughter the last step reached
  G4int fBlockedCopy = -1;
  const G4VPhysicalVolume* fBlockedExited = nullptr;  // left by the last step
  G4ThreeVector fStepEndPoint;
  G4ThreeVector fExitNormalGlobal;
  G4bool fExitNormalIsValid = false;
  /// A valid exit normal not yet computed: the surface of fPendingMother or fPendingDaughter at
  /// fPendingPoint, in the frame that fPendingToLocal maps global points into.
  ExitNormal fExitNormalPending = ExitNormal::kKnown;
  const G4VSolid* fPendingMother = nullptr;
  const G4VPhysicalVolume* fPendingDaughter = nullptr;
  G4ThreeVector fPendingPoint;
  G4AffineTransform fPendingToLocal;
  G4int fNumberZeroSteps = 0;
  /// The last safety measured since the point was located, and where: no boundary of the
  /// current volume or its daughters lies within fSafetyRadius of fSafetyOrigin. 0: none.
  G4ThreeVector fSafetyOrigin;
  G4double fSafetyRadius = 0;
  /// A step from fDeferredStart along fDeferredDirection over fDeferredLength, still to be
  /// taken in the current path, or, after a relocation, in fDeferredPath for its exit normal.
  enum class Deferred { kNone, kInCurrentPath, kInSavedPath };
  Deferred fDeferred = Deferred::kNone;
  G4ThreeVector fDeferredStart, fDeferredDirection;
  G4double fDeferredLength = 0;
  G4NavigationHistory fDeferredPath;
  std::vector<G4int> fPathDaughter;  // per level of the history: its index in the mother
  /// Per level of the history: a point where the level was last tested and kept, and its
  /// clearance there. Valid for the top fSettledLevels levels, which no search has changed
  /// since; any other change of the history clears them.
  struct Clearance {
    G4ThreeVector origin;
    G4double radius = 0;
  };
  std::vector<Clearance> fClearance;
  std::size_t fSettledLevels = 0;
  std::vector<G4int> fTestedStamp;  // per daughter: the search that last tried it
  G4int fSearchStamp = 0;
  G4int fVerbose = 0;
  G4bool fWarnPush = true;
  G4bool fCheck = false;
  G4double kCarTolerance;
};

#endif
