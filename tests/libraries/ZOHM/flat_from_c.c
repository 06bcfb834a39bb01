/* The flat interface from C: the three headers together, one generator record written
 * to a file, and a copy loop. */
#include <ZOHM/zohm_mc_s.h>
#include <ZOHM/zohm_r.h>
#include <ZOHM/zohm_s.h>

int zohm_test_write_mc_s_event(char* path) {
  mc_s_iostream_t* stream = init_mc_s_ZOHM(path);
  mc_s_ZOHM_t* record = make_mc_s_ZOHM();
  if (stream == NULL) return 1;
  record->physicsEvents = make_mc_s_PhysicsEvents(1);
  record->physicsEvents->mult = 1;
  record->physicsEvents->in[0].eventNo = 7;
  record->physicsEvents->in[0].runNo = 3;
  if (flush_mc_s_ZOHM(record, stream) != 0) return 2;
  close_mc_s_ZOHM(stream);
  /* The other schemas' records are made and released the same way. */
  flush_s_ZOHM(make_s_ZOHM(), NULL);
  flush_r_ZOHM(make_r_ZOHM(), NULL);
  return 0;
}

/* Copies every record of `in` to `out`, as a user's C loop does; the number copied. */
long zohm_test_copy_mc_s(mc_s_iostream_t* in, mc_s_iostream_t* out) {
  long copied = 0;
  mc_s_ZOHM_t* record;
  while ((record = read_mc_s_ZOHM(in)) != NULL) {
    if (flush_mc_s_ZOHM(record, out) != 0) break;
    ++copied;
  }
  return copied;
}
