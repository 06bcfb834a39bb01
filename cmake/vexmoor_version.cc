// The version of the library, as the programs print it.
extern "C" const char* vexmoor_version() { return VEXMOOR_VERSION; }
