#ifndef G4OPENGLSTOREDSCENEHANDLER_HH
#define G4OPENGLSTOREDSCENEHANDLER_HH

#include <cfloat>
#include <map>
#include <vector>

#include "G4OpenGLSceneHandler.hh"
#include "G4Visible.hh"

class G4VSolid;

/// The scene handler of the stored OpenGL viewers: each primitive becomes a GL display list,
/// persistent (`PO`, drawn every frame) or, in the transient phase, transient (`TO`, with a time
/// window). Placements of one solid share one list where nothing makes them differ. Once the
/// lists run out, or the class-wide limit is passed, drawing goes straight to the front buffer
/// until a store is cleared.
class G4OpenGLStoredSceneHandler : public G4OpenGLSceneHandler {
  friend class G4OpenGLStoredViewer;

 public:
  G4OpenGLStoredSceneHandler(G4VGraphicsSystem& system, const G4String& name = "");
  ~G4OpenGLStoredSceneHandler() override;

  void BeginPrimitives(const G4Transform3D& objectTransformation = G4Transform3D()) override;
  void EndPrimitives() override;
  void BeginPrimitives2D(const G4Transform3D& objectTransformation = G4Transform3D()) override;
  void EndPrimitives2D() override;
  void AddPrimitive(const G4Polyline&) override;
  void AddPrimitive(const G4Text&) override;
  void AddPrimitive(const G4Circle&) override;
  void AddPrimitive(const G4Square&) override;
  void AddPrimitive(const G4Polymarker&) override;
  void AddPrimitive(const G4Polyhedron&) override;
  void BeginModeling() override;
  void EndModeling() override;
  void ClearStore() override;
  void ClearTransientStore() override;

  static G4int GetDisplayListLimit() { return fDisplayListLimit; }
  static void SetDisplayListLimit(G4int limit) { fDisplayListLimit = limit; }

 protected:
  G4bool AddPrimitivePreamble(const G4VMarker& visible);
  G4bool AddPrimitivePreamble(const G4Polyline& visible);
  G4bool AddPrimitivePreamble(const G4Polyhedron& visible);
  void AddPrimitivePostamble();
  /// Hooks for subclasses, with the index of the record just appended; true: draw it with GL.
  virtual G4bool ExtraPOProcessing(const G4Visible&, size_t) { return true; }
  virtual G4bool ExtraTOProcessing(const G4Visible&, size_t) { return true; }

  struct G4TextPlus {
    G4TextPlus(const G4Text& text) : fG4Text(text), fProcessing2D(false) {}
    G4Text fG4Text;
    G4bool fProcessing2D;
  };

  /// A persistent object: its list, placement, pick name, colour, text and kind.
  struct PO {
    PO(G4int id = 0, const G4Transform3D& tr = G4Transform3D());
    PO(const PO&);
    PO& operator=(const PO&);
    ~PO();
    G4int fDisplayListId;
    G4Transform3D fTransform;
    GLuint fPickName;
    G4Colour fColour;
    G4TextPlus* fpG4TextPlus;
    G4bool fMarkerOrPolyline;
  };

  /// A transient object: as a persistent one, with the time window in which it is shown.
  struct TO {
    TO(G4int id = 0, const G4Transform3D& tr = G4Transform3D());
    TO(const TO&);
    TO& operator=(const TO&);
    ~TO();
    G4int fDisplayListId;
    G4Transform3D fTransform;
    GLuint fPickName;
    G4double fStartTime, fEndTime;
    G4Colour fColour;
    G4TextPlus* fpG4TextPlus;
    G4bool fMarkerOrPolyline;
  };

  static G4int fSceneIdCount;
  static G4int fDisplayListId;
  static G4bool fMemoryForDisplayLists;
  static G4int fDisplayListLimit;

  GLint fTopPODL = 0;
  std::vector<PO> fPOList;
  std::vector<TO> fTOList;
  std::map<const G4VSolid*, G4int, std::less<const G4VSolid*>> fSolidMap;

 private:
  G4bool AddPrimitivePreambleInternal(const G4Visible& visible, bool isMarker, bool isPolyline);
  /// Sets the GL colour: with alpha while transparency is drawn, else opaque.
  static void SetGLColour(const G4Colour& c, G4bool withAlpha);
};

#endif
