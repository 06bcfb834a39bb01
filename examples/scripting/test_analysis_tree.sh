#!/bin/sh
# The analysis tree as its documentation describes it: omega events through the summary and the
# omega plugin give tree_omega.root; every branch of it is described in docs/analysis-tree.md;
# the uproot recipe of that page, which read_analysis_tree.py holds word for word, runs on the
# tree in the environment that vexmoor-env sets, with the particle names from tree_metadata.
#   test_analysis_tree.sh BIN_DIR SOURCE_DIR UPROOT_PYTHON
set -u
bin="$1" source="$2" python="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
doc="$source/docs/analysis-tree.md"

"$bin/vexmoor_sample" --seed 3 --events 300 --channel omega sample.zohm >log.txt 2>&1 ||
  fail "sample: $(tail log.txt)"
"$bin/vexmoor_reco" --plugin=summary -POUTPUT_FILENAME=s.root -Prest:FILENAME=pela_rest \
  sample.zohm >log.txt 2>&1 || fail "summary: $(tail log.txt)"
"$bin/vexmoor_reco" --plugin=omega -POUTPUT_FILENAME=zt_root.root pela_rest.zohm >log.txt 2>&1 ||
  fail "omega: $(tail log.txt)"
[ -s tree_omega.root ] || fail "no tree"

eval "$("$bin/vexmoor-env")" || fail "vexmoor-env"
sed -n '/^```python$/,/^```$/p' "$doc" | sed '1d;$d' >recipe.py
[ -s recipe.py ] || fail "no recipe in the documentation"
sed '1,/^"""$/d' "$source/examples/scripting/read_analysis_tree.py" >script.py
cmp -s recipe.py script.py || fail "read_analysis_tree.py is not the documented recipe: $(diff recipe.py script.py | head)"

"$python" recipe.py tree_omega.root omega_Tree >out.txt 2>&1 || fail "the recipe: $(tail -20 out.txt)"
grep -q "^pi+ matched to a generated pi+: [1-9][0-9]* of [1-9]" out.txt || fail "$(cat out.txt)"
grep -q "^generated particles per entry: \[7, 7, 7, 7, 7\]" out.txt || fail "$(cat out.txt)"
grep -q "^particles: BeamPhoton TargetProton Decayingomega Proton PiPlus PiMinus DecayingPi0 Photon1 Photon2$" out.txt ||
  fail "no particle names: $(cat out.txt)"

# Every branch stands in the page: its whole name, or its variable (the part after "__").
"$python" - tree_omega.root "$doc" >missing.txt <<'PY' || fail "undocumented branches: $(cat missing.txt)"
import sys
import uproot
documented = open(sys.argv[2]).read()
missing = [b for b in uproot.open(sys.argv[1])["omega_Tree"].keys()
           if "`%s`" % b not in documented and "`%s`" % b.split("__")[-1] not in documented]
print(" ".join(missing))
sys.exit(1 if missing else 0)
PY
echo "PASS"
