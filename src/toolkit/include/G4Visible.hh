#ifndef G4VISIBLE_HH
#define G4VISIBLE_HH

#include <memory>
#include <vector>

#include "G4AttDef.hh"
#include "G4Point3D.hh"
#include "G4VisAttributes.hh"

/// Something that can be drawn, with the vis attributes it is drawn with: none (the scene
/// handler's default), attributes the caller keeps alive, or a copy of its own.
class G4Visible {
 public:
  G4Visible() = default;
  explicit G4Visible(const G4VisAttributes* pVA) : fpVisAttributes(pVA) {}
  G4Visible(const G4Visible& other) { *this = other; }
  G4Visible& operator=(const G4Visible& other) {
    if (this == &other) return *this;
    fOwnVisAttributes.reset(other.fOwnVisAttributes ? new G4VisAttributes(*other.fOwnVisAttributes)
                                                    : nullptr);
    fpVisAttributes = fOwnVisAttributes ? fOwnVisAttributes.get() : other.fpVisAttributes;
    return *this;
  }
  virtual ~G4Visible() = default;

  /// Not owned: the caller keeps the attributes alive while the object may be drawn.
  void SetVisAttributes(const G4VisAttributes* pVA) {
    fOwnVisAttributes.reset();
    fpVisAttributes = pVA;
  }
  void SetVisAttributes(const G4VisAttributes& VA) {
    fOwnVisAttributes = std::make_unique<G4VisAttributes>(VA);
    fpVisAttributes = fOwnVisAttributes.get();
  }
  const G4VisAttributes* GetVisAttributes() const { return fpVisAttributes; }
  /// Attribute values of the object itself (owned by the caller) and their definitions; plain
  /// primitives have none.
  virtual std::vector<G4AttValue>* CreateAttValues() const { return nullptr; }
  virtual const std::map<G4String, G4AttDef>* GetAttDefs() const { return nullptr; }

 private:
  const G4VisAttributes* fpVisAttributes = nullptr;
  std::unique_ptr<G4VisAttributes> fOwnVisAttributes;
};

/// A line through points, mm.
class G4Polyline : public G4Visible, public std::vector<G4Point3D> {};

/// A point marker: position, size in screen pixels, filled or not.
class G4VMarker : public G4Visible {
 public:
  enum FillStyle { noFill, hashed, filled };
  enum SizeType { none, world, screen };
  G4VMarker() = default;
  explicit G4VMarker(const G4Point3D& position) : fPosition(position) {}
  const G4Point3D& GetPosition() const { return fPosition; }
  void SetPosition(const G4Point3D& position) { fPosition = position; }
  G4double GetScreenSize() const { return fScreenSize; }
  void SetScreenSize(G4double size) { fScreenSize = size; }
  FillStyle GetFillStyle() const { return fFillStyle; }
  void SetFillStyle(FillStyle style) { fFillStyle = style; }

 private:
  G4Point3D fPosition;
  G4double fScreenSize = 4.;
  FillStyle fFillStyle = noFill;
};

class G4Circle : public G4VMarker {
 public:
  using G4VMarker::G4VMarker;
};

class G4Square : public G4VMarker {
 public:
  using G4VMarker::G4VMarker;
};

/// A text at a position; its layout says which end of the text the position marks.
class G4Text : public G4VMarker {
 public:
  enum Layout { left, centre, right };
  G4Text(const G4String& text, const G4Point3D& position = G4Point3D())
      : G4VMarker(position), fText(text) {}
  const G4String& GetText() const { return fText; }
  Layout GetLayout() const { return fLayout; }
  void SetLayout(Layout layout) { fLayout = layout; }

 private:
  G4String fText;
  Layout fLayout = left;
};

std::ostream& operator<<(std::ostream& os, const G4Text& text);

/// Markers of one kind at many points.
class G4Polymarker : public G4VMarker, public std::vector<G4Point3D> {
 public:
  enum MarkerType { dots, circles, squares };
  MarkerType GetMarkerType() const { return fMarkerType; }
  void SetMarkerType(MarkerType type) { fMarkerType = type; }

 private:
  MarkerType fMarkerType = dots;
};

#endif
