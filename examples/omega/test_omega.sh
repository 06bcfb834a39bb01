#!/bin/sh
# The omega analysis end to end: a short sample, its summary file, and the plugin on one and on
# four threads, which must give the same histograms and tree entries; every event is counted.
# With --peaks, the tree must also have entries and both fitted peaks lie within 2% of the pi0
# and omega masses.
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
"$bin/vexmoor_reco" --plugin=summary --nthreads=4 -POUTPUT_FILENAME=reco.root \
  -Prest:FILENAME=pela_rest sample.zohm >reco.txt 2>&1 || fail "reconstruction: $(cat reco.txt)"

for threads in 1 4; do
  mkdir "t$threads"
  (cd "t$threads" && "$bin/vexmoor_reco" --plugin=omega --nthreads=$threads \
    -POUTPUT_FILENAME=zt_root.root ../pela_rest.zohm >out.txt 2>&1) ||
    fail "the omega plugin on $threads threads: $(cat t$threads/out.txt)"
  [ -s "t$threads/tree_omega.root" ] || fail "no tree file on $threads threads"
done
"$bin/omega_compare" t1/zt_root.root t4/zt_root.root t1/tree_omega.root t4/tree_omega.root \
  >compare.txt 2>&1 || fail "one and four threads differ: $(cat compare.txt)"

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
