#ifndef G4OPENGLTRANSFORM3D_HH
#define G4OPENGLTRANSFORM3D_HH

#include "G4OpenGL.hh"
#include "G4Transform3D.hh"

/// A transformation as the column-major matrix that glMultMatrixd takes.
class G4OpenGLTransform3D : public G4Transform3D {
 public:
  explicit G4OpenGLTransform3D(const G4Transform3D& t) : G4Transform3D(t) {
    const double rows[3][4] = {
        {xx(), xy(), xz(), dx()}, {yx(), yy(), yz(), dy()}, {zx(), zy(), zz(), dz()}};
    for (int column = 0; column < 4; ++column) {
      for (int row = 0; row < 3; ++row)
        m[4 * column + row] = rows[row][column];
      m[4 * column + 3] = column == 3 ? 1. : 0.;
    }
  }
  const GLdouble* GetGLMatrix() const { return m; }

 private:
  GLdouble m[16];
};

#endif
