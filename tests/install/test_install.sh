#!/bin/sh
# An installed tree stands alone, for any account. Installed into a scratch prefix and copied
# elsewhere, it names no folder of the build and none of the builder's dependency folder (the
# ROOT wheel), and it is then used as another account would use it: with the environment
# cleared, a home of its own, where the test runs as root under the unprivileged account nobody
# (the installed tree then read-only to it), and, where a mount namespace can be made, the
# builder's dependency folder hidden. It gives a CMake package that a plugin and a program outside the source tree
# build against. With no variable set, the program finds the description's target; the
# installed simulation builds the detector from the installed cards; the sample generator finds
# the detector and calibrations; the host program finds the installed summary plugin; the plugin
# of one's own runs on the summary file and reports the installed calibrations and detector; and
# the environment that vexmoor-env sets gives ROOT's hadd.
#   test_install.sh CMAKE BUILD_DIR PROJECT_SOURCE GENERATOR CXX_COMPILER [DEPS_DIR]
set -u
cmake="$1" build="$2" project="$3" generator="$4" cxx="$5" deps="${6:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Run again as the other account: a clean environment, and the builder's folders out of sight.
if [ "${VEXMOOR_INSTALL_TEST_AS_OTHER:-}" != 1 ]; then
  "$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
    fail "install: $(tail -20 "$work/install.log")"
  cp -a "$work/staged" "$work/prefix" && rm -rf "$work/staged"
  prefix="$work/prefix"
  for folder in "$build" $deps; do
    if grep -rlsF "$folder" "$prefix/lib/cmake" "$prefix/bin/vexmoor-env" >"$work/found.txt"; then
      fail "the installed package names $folder: $(cat "$work/found.txt")"
    fi
    for binary in "$prefix"/bin/* "$prefix"/lib/*.so* "$prefix"/lib/vexmoor/plugins/*.so \
      "$prefix"/lib/vexmoor/python/*.so; do
      [ -f "$binary" ] || continue
      if readelf -d "$binary" 2>/dev/null | grep -E "R(UN)?PATH" | grep -qF "$folder"; then
        fail "$binary searches $folder: $(readelf -d "$binary" | grep -E 'R(UN)?PATH')"
      fi
    done
  done
  mkdir "$work/home" "$work/empty"
  hide=""
  if [ -n "$deps" ] && [ -d "$deps" ] && command -v unshare >/dev/null 2>&1 &&
    unshare --mount sh -c "mount --bind '$work/empty' '$work/home'" 2>/dev/null; then
    hide="mount --bind '$work/empty' '$deps' &&"
  fi
  # As root, the second pass runs as nobody, which owns only its home and its two work folders;
  # the installed tree and the sources stay root's.
  other=""
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    mkdir "$work/project" "$work/run"
    chmod 755 "$work"
    chown nobody:"$(id -gn nobody)" "$work/home" "$work/project" "$work/run"
    candidate="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
    if $candidate sh -c "test -r '$project/CMakeLists.txt' && test -x '$cmake'" 2>/dev/null; then
      other="$candidate"
    else
      rmdir "$work/project" "$work/run"
    fi
  fi
  keep=$(mktemp -d)
  unshare_or_sh() { if [ -n "$hide" ]; then unshare --mount sh -c "$1"; else sh -c "$1"; fi; }
  # shellcheck disable=SC2016
  unshare_or_sh "$hide exec env -i PATH=/usr/local/bin:/usr/bin:/bin HOME='$work/home' \
    VEXMOOR_INSTALL_TEST_AS_OTHER=1 WORK='$work' PREFIX='$prefix' \
    $other sh '$0' '$cmake' '$build' '$project' '$generator' '$cxx' '$deps'" >"$keep/out.txt" 2>&1
  status=$?
  cat "$keep/out.txt"
  rm -rf "$keep"
  [ -n "$hide" ] || echo "(no mount namespace: the dependency folder stayed visible)"
  [ -n "$other" ] || echo "(not root: the second pass ran under the builder's own account)"
  exit $status
fi
work="$WORK" prefix="$PREFIX"
trap - EXIT
mkdir -p "$work/project" "$work/run" || exit 1

"$cmake" -S "$project" -B "$work/project" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/run/project.log" 2>&1 ||
  fail "configuring the project: $(tail -30 "$work/run/project.log")"
"$cmake" --build "$work/project" >"$work/run/project.log" 2>&1 ||
  fail "building the project: $(tail -30 "$work/run/project.log")"
[ -f "$work/project/plugins/count.so" ] || fail "no plugin count.so"

cd "$work/run" || exit 1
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

# One line sets up the environment: ROOT's programs come with the tree.
eval "$("$prefix/bin/vexmoor-env")" || fail "vexmoor-env"
cp count.root again.root
hadd -f merged.root count.root again.root >out.txt 2>&1 || fail "hadd: $(tail -5 out.txt)"
[ -s merged.root ] || fail "hadd wrote nothing"
command -v vexmoor_reco | grep -qF "$prefix/bin/" || fail "vexmoor-env put no programs on PATH"
echo "PASS as $(id -un)"
