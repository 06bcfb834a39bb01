#!/bin/sh
# The omega analysis end to end: a short sample, its summary file, and the plugin, every event
# counted. The reconstruction and the analysis must not depend on the threads or the run: the
# summary records of one thread and of four, twice, are the same, and so are the histograms and
# tree entries that the plugin makes of each on as many threads. With --peaks (a longer sample,
# reconstructed once on four threads and analysed on one and on four), the tree must also have
# entries and both fitted peaks lie within 2% of the pi0 and omega masses.
#   test_omega.sh BIN_DIR [--peaks]
set -u
bin="$1"
peaks="${2:-}"
events=300
# Enough selected candidates for both peaks to be fitted.
[ "$peaks" = "--peaks" ] && events=1500
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

"$bin/vexmoor_sample" --seed 3 --events $events --channel omega sample.zohm >/dev/null ||
  fail "sample"
# Runs: name, threads of the summary plugin and of the omega plugin. The first is the reference.
runs="t1 1 1
t4 4 4
t4again 4 4"
[ "$peaks" = "--peaks" ] && runs="t1 4 1
t4 same 4"
echo "$runs" | while read -r run summary_threads omega_threads; do
  mkdir "$run"
  if [ "$summary_threads" = "same" ]; then
    ln -s ../t1/pela_rest.zohm "$run/pela_rest.zohm"
  else
    (cd "$run" && "$bin/vexmoor_reco" --plugin=summary --nthreads=$summary_threads \
      -POUTPUT_FILENAME=reco.root -Prest:FILENAME=pela_rest ../sample.zohm >reco.txt 2>&1) ||
      fail "reconstruction on $summary_threads threads: $(cat $run/reco.txt)"
  fi
  if [ "$run" != t1 ] && [ "$summary_threads" != "same" ]; then
    "$bin/summary_compare" t1/pela_rest.zohm "$run/pela_rest.zohm" >"$run/records.txt" 2>&1 ||
      fail "the summary records of $run differ: $(cat $run/records.txt)"
  fi
  (cd "$run" && "$bin/vexmoor_reco" --plugin=omega --nthreads=$omega_threads \
    -POUTPUT_FILENAME=zt_root.root pela_rest.zohm >out.txt 2>&1) ||
    fail "the omega plugin on $omega_threads threads: $(cat $run/out.txt)"
  [ -s "$run/tree_omega.root" ] || fail "no tree file in $run"
  [ "$run" = t1 ] && continue
  "$bin/omega_compare" t1/zt_root.root "$run/zt_root.root" t1/tree_omega.root \
    "$run/tree_omega.root" >"$run/compare.txt" 2>&1 ||
    fail "the analysis of $run differs: $(cat $run/compare.txt)"
done || exit 1
cp t4/compare.txt compare.txt

"$bin/omega_peaks" t1/zt_root.root peaks.png >peaks.txt 2>&1
fitted=$?
grep -q "of $events events" peaks.txt || fail "not every event was counted: $(cat peaks.txt)"
if [ "$peaks" = "--peaks" ]; then
  [ $fitted -eq 0 ] || fail "the peaks were not fitted: $(cat peaks.txt)"
  grep -q "and 0 tree entries" compare.txt && fail "the tree has no entries"
  for peak in pi0 omega; do
    awk -v p="$peak" '$1 == p && $2 == "peak:" {
        shift = substr($8, 2) + 0; found = 1; if (shift < -2 || shift > 2) exit 1 }
      END { if (!found) exit 1 }' peaks.txt || fail "the $peak peak is off: $(cat peaks.txt)"
  done
fi
echo "PASS"
