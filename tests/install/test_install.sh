#!/bin/sh
# An installed tree stands alone. Installed into a scratch prefix and moved elsewhere, it
# gives a CMake package that a plugin and a program outside the source tree build against.
# With no variable set, the program finds the description's target; the installed simulation
# builds the detector from the installed cards; the sample generator finds the detector and
# calibrations; the host program finds the installed summary plugin; and the plugin of one's
# own runs on the summary file and reports the installed calibrations and detector.
#   test_install.sh CMAKE BUILD_DIR PROJECT_SOURCE GENERATOR CXX_COMPILER
set -u
cmake="$1" build="$2" project="$3" generator="$4" cxx="$5"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset MOTA_CALIB_URL MOTA_GEOMETRY_URL MOTA_PLUGIN_PATH MOTA_PLUGIN_DIR MOTA_HOME \
  PELA_PLUGIN_PATH LD_LIBRARY_PATH

"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
  fail "install: $(tail -20 "$work/install.log")"
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"

launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
"$cmake" -S "$project" -B "$work/project" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" $launcher >"$work/project.log" 2>&1 ||
  fail "configuring the project: $(tail -30 "$work/project.log")"
"$cmake" --build "$work/project" >"$work/project.log" 2>&1 ||
  fail "building the project: $(tail -30 "$work/project.log")"
[ -f "$work/project/plugins/count.so" ] || fail "no plugin count.so"

mkdir "$work/run" && cd "$work/run" || exit 1
# The target's centre, 63.816 cm, is the sum of the placements of Target, its vessel and the
# liquid in the shipped description.
"$work/project/target_centre" >out.txt 2>&1 ||
  fail "the program built outside the tree: $(tail -20 out.txt)"
grep -qx "target centre at z = 63.816 cm" out.txt || fail "not the shipped target: $(cat out.txt)"

cp "$prefix/share/vexmoor/examples/simulation/control.in" . || fail "no installed cards"
printf '/run/beamOn 2\n' >two.mac
"$prefix/bin/vexmoor" two.mac >out.txt 2>&1 || fail "the installed simulation: $(tail -20 out.txt)"
grep -q "Root geometry volume SITE::1 configured as World" out.txt ||
  fail "the simulation built no detector: $(tail -20 out.txt)"
"$prefix/bin/vexmoor_sample" --seed 5 --events 20 --channel 2pi sample.zohm >out.txt 2>&1 ||
  fail "the installed sample generator: $(tail -20 out.txt)"
"$prefix/bin/vexmoor_reco" --plugin=summary -Prest:FILENAME=sample_rest sample.zohm >out.txt 2>&1 ||
  fail "the installed summary plugin: $(tail -20 out.txt)"
grep -q "Closed REST file sample_rest.zohm" out.txt || fail "no summary file: $(tail -20 out.txt)"

MOTA_PLUGIN_PATH="$work/project/plugins" "$prefix/bin/vexmoor_reco" --plugin=count \
  -POUTPUT_FILENAME=count.root sample_rest.zohm >out.txt 2>&1 ||
  fail "the plugin built outside the tree: $(tail -20 out.txt)"
grep -q "^count: 20 events, [1-9][0-9]* charged tracks" out.txt ||
  fail "no tracks counted: $(tail -20 out.txt)"
grep -qx "count: calibrations file://$prefix/share/vexmoor/calib" out.txt ||
  fail "not the installed calibrations: $(grep '^count:' out.txt)"
grep -qx "count: detector xmlfile://$prefix/share/vexmoor/detector/main.xml" out.txt ||
  fail "not the installed detector: $(grep '^count:' out.txt)"
[ -s count.root ] || fail "no ROOT file written"
echo "PASS"
