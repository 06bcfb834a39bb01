// zohm_flat_copy <input> <output>: copies a generator-event file record by record through the
// flat interface, the way a user's program over it is written, so that the tests see how such
// a program ends. The copy loop is C; a fatal error of the interface passes through it to
// main, which closes both files, prints the error's message and returns its status.

#include <ZOHM/zohm_mc_s.h>

#include <cstdio>
#include <memory>

extern "C" long zohm_test_copy_mc_s(mc_s_iostream_t* in, mc_s_iostream_t* out);

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zohm_flat_copy <input> <output>\n", stderr);
    return 2;
  }
  using Stream = std::unique_ptr<mc_s_iostream_t, decltype(&close_mc_s_ZOHM)>;
  try {
    Stream in(open_mc_s_ZOHM(argv[1]), close_mc_s_ZOHM);
    if (!in) {
      std::fprintf(stderr, "zohm_flat_copy: cannot open %s\n", argv[1]);
      return 1;
    }
    Stream out(init_mc_s_ZOHM(argv[2]), close_mc_s_ZOHM);
    if (!out) {
      std::fprintf(stderr, "zohm_flat_copy: cannot create %s\n", argv[2]);
      return 1;
    }
    const long copied = zohm_test_copy_mc_s(in.get(), out.get());
    std::printf("%ld records copied\n", copied);
  } catch (const zohm::FlatRecordError& error) {
    std::fputs(error.what(), stderr);
    return error.status();
  }
  return 0;
}
