#ifndef VEXMOOR_HH
#define VEXMOOR_HH

/// The process-wide run number of the simulation (0: not set), settled by the entry before the
/// run manager exists and only read afterwards.
extern int run_number;

/// The simulation's entry: command line, application object, card file, run number, then the
/// run set-up and a macro or the interactive terminal. Returns the process's exit status; the
/// usage text (9) and an unusable card file (3) end the process from inside.
int vexmoor_main(int argc, char* argv[]);

#endif
