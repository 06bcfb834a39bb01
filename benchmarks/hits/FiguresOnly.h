// Keeps a benchmark's standard output for its figures: while a FiguresOnly lives, what the
// framework and the factories print goes to standard error.
#ifndef BENCHMARKS_HITS_FIGURESONLY_H
#define BENCHMARKS_HITS_FIGURESONLY_H

#include <unistd.h>
#include <cstdio>
#include <iostream>

class FiguresOnly {
 public:
  FiguresOnly() {
    std::cout.flush();
    std::fflush(stdout);
    figures_ = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  /// Standard output back to the figures, before they are printed.
  ~FiguresOnly() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(figures_, STDOUT_FILENO);
    close(figures_);
  }
  FiguresOnly(const FiguresOnly&) = delete;
  FiguresOnly& operator=(const FiguresOnly&) = delete;

 private:
  int figures_;
};

#endif  // BENCHMARKS_HITS_FIGURESONLY_H
