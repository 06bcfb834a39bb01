// Death tests read standard error; the analysis stops on its definition errors after a message
// on standard output. OnStderr joins the two in the dying process.
#ifndef TESTS_ANALYSIS_REACTION_ONSTDERR_H
#define TESTS_ANALYSIS_REACTION_ONSTDERR_H

#include <unistd.h>

#include <cstdio>

template <class Statement>
void OnStderr(Statement statement) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  statement();
}

#endif  // TESTS_ANALYSIS_REACTION_ONSTDERR_H
