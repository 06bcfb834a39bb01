#ifndef G4OPENGL_HH
#define G4OPENGL_HH

// The OpenGL and GLU headers of the viewer.
#include <GL/gl.h>
#include <GL/glu.h>

#endif
