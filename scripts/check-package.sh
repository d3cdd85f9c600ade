#!/usr/bin/env bash
# Builds the Debian package with CPack from a built tree and checks it as a clean machine would take
# it: the files it holds, its version and dependencies, an install by dpkg into a temporary root, and
# the two installed programs starting from there (the desktop program on the offscreen platform),
# from a folder without filters, finding the filters installed with them.
#
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail

build=$(realpath "${1:?usage: check-package.sh BUILD_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-package: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/quarvel-rights-analyzer_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was built"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quarvel-rights-analyzer ./usr/bin/quarvel \
  ./usr/share/applications/quarvel-rights-analyzer.desktop \
  ./usr/share/icons/hicolor/scalable/apps/quarvel-rights-analyzer.svg \
  ./usr/share/quarvel-rights-analyzer/examples/QuarvelRightsAnalyzer.filter \
  ./usr/share/quarvel-rights-analyzer/examples/QuarvelRightsAnalyzer2.filter \
  ./usr/share/quarvel-rights-analyzer/examples/releve-exemple.csv \
  ./usr/share/doc/quarvel-rights-analyzer/copyright \
  ./usr/share/quarvel-rights-analyzer/examples/filters/tous-labels/dsr-licences.filter \
  ./usr/share/quarvel-rights-analyzer/examples/filters/un-label/dsr-sr08.filter; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6charts6 qt6-qpa-plugins; do
  grep -q "$dependency" <<<"$depends" || fail "the package does not depend on $dependency: $depends"
done

# dpkg into an empty root of its own: its database knows none of the dependencies, which this
# machine has installed.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg --root="$root" -s quarvel-rights-analyzer | grep -q '^Status: install ok installed' ||
  fail "dpkg does not list the package as installed"

desktop=$root/usr/share/applications/quarvel-rights-analyzer.desktop
grep -qx 'Exec=quarvel-rights-analyzer' "$desktop" || fail "the desktop entry does not start the program"
grep -qx 'Icon=quarvel-rights-analyzer' "$desktop" || fail "the desktop entry does not name the icon"

sum=$("$root/usr/bin/quarvel" eval "1+2") || fail "the installed quarvel does not run"
[ "$sum" = 3 ] || fail "the installed quarvel gave '$sum' for 1+2"

# One version: the package's is the one the programs give.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$root/usr/bin/quarvel" --version)" = "quarvel $version" ] ||
  fail "the installed quarvel does not give the package's version $version"

# Started as from the desktop menu: from a folder without filters, by a user without any of his own.
# Both programs find the installed filters.
empty=$work/empty
mkdir -p "$empty/home"
examples=$root/usr/share/quarvel-rights-analyzer/examples
sales=$(cd "$empty" && env -u XDG_CONFIG_HOME HOME="$empty/home" "$root/usr/bin/quarvel" un-label "Label Fictif" \
  "$examples/releve-exemple.csv" 2>&1) || { echo "$sales" >&2; fail "the installed quarvel does not find its filters"; }
[ "$(tail -n 1 <<<"$sales")" = Ok ] || { echo "$sales" >&2; fail "the installed quarvel did not end with Ok"; }

# The installed filters of the standard sales reports load and recognise the installed sample
# reports, each report by one filter only.
examples=$root/usr/share/quarvel-rights-analyzer/examples
samples=()
for report in "$examples"/dsr/*.tsv; do samples+=(--sample "$report"); done
[ ${#samples[@]} -gt 0 ] || fail "the package lacks the sample reports"
for analysis in tous-labels un-label; do
  "$root/usr/bin/quarvel" check "$examples/filters/$analysis" --for "$analysis" "${samples[@]}" >"$work/check.log" 2>&1 ||
    { cat "$work/check.log" >&2; fail "quarvel check finds fault with the installed filters of $analysis"; }
done

# The desktop program runs until its window is closed: still running after two seconds is a start.
# It says where it reads the filters from.
status=0
(cd "$empty" && env -u XDG_CONFIG_HOME HOME="$empty/home" QT_QPA_PLATFORM=offscreen \
  timeout 2 "$root/usr/bin/quarvel-rights-analyzer") >"$work/gui.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/gui.log" >&2; fail "the installed desktop program ended at once (status $status)"; }
grep -qxF "Filtres : $examples" "$work/gui.log" ||
  { cat "$work/gui.log" >&2; fail "the installed desktop program does not find its filters in $examples"; }

echo "check-package: $(basename "$deb") builds, installs and starts"
