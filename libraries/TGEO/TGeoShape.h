#pragma once

#include <TNamed.h>

/// A solid of the point-location layer: it answers whether a point given in its own frame
/// (cm) lies inside it. Boundaries count as inside. A shape given to a volume belongs to the
/// volume's manager; one that no volume holds belongs to its maker.
class TGeoShape : public TNamed {
 public:
  explicit TGeoShape(const char* name);
  ~TGeoShape() override = default;

  /// True when `point` (x, y, z in cm, shape frame) is inside or on the surface.
  virtual Bool_t Contains(const Double_t* point) const = 0;
  /// Recomputes the bounding box; shapes given in sections call it once they are complete.
  virtual void ComputeBBox() = 0;
};
