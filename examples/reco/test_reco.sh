#!/bin/sh
# The sample generator and the host program end to end: a sample is the same for the same seed,
# it runs through the hits plugin, its summary file reads back whole, and an input cut short,
# a missing input (with its reason) and a call without arguments each end with a message and a
# non-zero status. A long job's log shows its progress, and every program answers --help.
#   test_reco.sh BIN_DIR
set -u
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

"$bin/vexmoor_sample" --seed 7 --events 30 --channel 2pi a.zohm >/dev/null || fail "sample"
"$bin/vexmoor_sample" --seed 7 --events 30 --channel 2pi b.zohm >/dev/null || fail "sample again"
cmp -s a.zohm b.zohm || fail "the same seed gave different files"
"$bin/vexmoor_sample" --seed 8 --events 30 --channel 2pi c.zohm >/dev/null || fail "sample, seed 8"
cmp -s a.zohm c.zohm && fail "two seeds gave the same file"

"$bin/vexmoor_reco" --plugin=hits --nthreads=4 -POUTPUT_FILENAME=a.root a.zohm >out.txt 2>&1 ||
  fail "a clean sample failed: $(cat out.txt)"
grep -q "30 events processed" out.txt || fail "no event count: $(cat out.txt)"
[ -s a.root ] || fail "no ROOT file written"

"$bin/vexmoor_reco" --plugin=summary --nthreads=4 -POUTPUT_FILENAME=s.root -Prest:FILENAME=a_rest \
  a.zohm >out.txt 2>&1 || fail "the summary plugin failed: $(cat out.txt)"
grep -q "Closed REST file a_rest.zohm" out.txt || fail "the summary file was not closed: $(cat out.txt)"
"$bin/vexmoor_reco" -POUTPUT_FILENAME=r.root a_rest.zohm >out.txt 2>&1 ||
  fail "reading the summary back failed: $(cat out.txt)"
grep -q "30 events processed" out.txt || fail "the summary lost events: $(cat out.txt)"

head -c "$(($(wc -c <a.zohm) - 100))" a.zohm >cut.zohm
if "$bin/vexmoor_reco" --plugin=hits -POUTPUT_FILENAME=cut.root cut.zohm >out.txt 2>&1; then
  fail "a file cut short ended cleanly"
fi
grep -q "cut.zohm: zohm_s::istream" out.txt || fail "no message for the cut file: $(cat out.txt)"

if "$bin/vexmoor_reco" -POUTPUT_FILENAME=missing.root missing.zohm >out.txt 2>&1; then
  fail "a missing input ended cleanly"
fi
if "$bin/vexmoor_reco" >out.txt 2>&1; then fail "no arguments ended cleanly"; fi
grep -q "Usage: vexmoor_reco" out.txt || fail "no usage without arguments"
"$bin/vexmoor_reco" -POUTPUT_FILENAME=missing.root missing.zohm 2>&1 |
  grep -q "(No such file or directory)" || fail "a missing input without its reason"

# A log file shows the progress at the interval asked for, not only the end.
set -- a.zohm a.zohm a.zohm a.zohm a.zohm a.zohm a.zohm a.zohm a.zohm a.zohm
"$bin/vexmoor_reco" --plugin=hits -POUTPUT_FILENAME=long.root -PMOTA:LOG_PROGRESS_SECONDS=0.1 \
  "$@" "$@" "$@" "$@" "$@" "$@" >log.txt 2>&1 || fail "the long job: $(tail log.txt)"
grep -q "events processed  .* Hz (.* Hz average)" log.txt || fail "no progress in the log"

for program in vexmoor_reco vexmoor_sample summary_compare mota_demo omega_peaks omega_compare \
  tree_metadata; do
  "$bin/$program" --help >help.txt 2>&1 || fail "$program --help: $(cat help.txt)"
  grep -qi "usage" help.txt || fail "$program --help printed no usage"
done
echo "PASS"
