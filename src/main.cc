// The simulation program: a thin entry over the library.

#include "vexmoor.hh"

int main(int argc, char* argv[]) {
  return vexmoor_main(argc, argv);
}
