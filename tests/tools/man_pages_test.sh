#!/usr/bin/env bash
# The manual pages and the install: every page renders without a warning and
# has a NAME line apropos can read; `cmake --install` puts every program in
# bin/ and every page in share/man/man1/, and nothing else anywhere; every
# installed program has a page, answers --help and --version with the
# project's version, and quillo(1) names every environment variable the
# platform layer reads.
set -u
build=$(cd "${1:?usage: man_pages_test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
man_dir="$source_dir/man"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"

pages=()
for page in "$man_dir"/*.1; do
  [ -e "$page" ] && pages+=("$(basename "$page" .1)")
done
[ ${#pages[@]} -gt 0 ] || fail "no manual pages in $man_dir"

# --- Rendering -----------------------------------------------------------
locale_name=C
locale -a 2>/dev/null | grep -qix 'c\.utf-\?8' && locale_name=C.UTF-8
if command -v man >/dev/null && command -v groff >/dev/null; then
  for name in "${pages[@]}"; do
    page="$man_dir/$name.1"
    warnings=$(LC_ALL=$locale_name MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $name.1 warns: $warnings"
    # -ww: every groff warning (bad escapes, fonts, lines that cannot break).
    warnings=$(LC_ALL=$locale_name groff -man -ww -z -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff -ww on $name.1 warns: $warnings"
    upper=$(echo "$name" | tr 'a-z' 'A-Z' | sed 's/-/\\\\-/g')
    grep -qE "^\.TH $upper 1 \"[^\"]*\" \"Quillomatic $version\"" "$page" ||
      fail "$name.1: .TH is not \"$upper 1 DATE \\\"Quillomatic $version\\\"\""
    if command -v lexgrog >/dev/null; then
      whatis=$(lexgrog "$page" 2>&1)
      [[ "$whatis" == *": \"$name - "* ]] || fail "$name.1: NAME line unreadable for apropos: $whatis"
    fi
  done
else
  echo "SKIP: man or groff is missing, pages not rendered (tools/install-deps installs them)"
  unrendered=1
fi

# --- Environment variables of the platform layer in quillo(1) -------------
variables=$(grep -ohE '"(QUILLO_[A-Z_]+|NO_COLOR)"' "$source_dir"/src/platform/*.cpp | tr -d '"' | sort -u)
[ -n "$variables" ] || fail "no environment variables found in src/platform"
for variable in $variables; do
  grep -qF "$variable" "$man_dir/quillo.1" || fail "quillo.1 does not describe $variable"
done

# --- Install ---------------------------------------------------------------
programs=(quillo)
for tool in "$source_dir"/tools/*.cpp; do programs+=("$(basename "$tool" .cpp)"); done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! log=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  fail "cmake --install failed: $log"
fi

expected=()
for program in "${programs[@]}"; do expected+=("bin/$program"); done
for name in "${pages[@]}"; do expected+=("share/man/man1/$name.1"); done
want=$(printf '%s\n' "${expected[@]}" | sort)
got=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$want" != "$got" ]; then
  fail "installed files differ from the programs and pages:
$(diff <(echo "$want") <(echo "$got") | sed -n 's/^</  missing: /p; s/^>/  unexpected: /p')"
fi

for program in "${programs[@]}"; do
  installed="$prefix/bin/$program"
  [ -x "$installed" ] || { fail "$program: not installed as a program"; continue; }
  [ -e "$man_dir/$program.1" ] || fail "$program has no manual page man/$program.1"

  help=$(timeout 10 "$installed" --help </dev/null 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "$program --help exits with $status"
  [[ "$help" == "usage: $program"* ]] || fail "$program --help does not begin with \"usage: $program\": ${help%%$'\n'*}"
  out=$(timeout 10 "$installed" --version </dev/null 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "$program --version exits with $status"
  [ "$out" = "$program $version" ] || fail "$program --version says \"$out\", not \"$program $version\""
done

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: ${#pages[@]} pages, ${#programs[@]} programs installed"
# The rest passed, but not all of it ran.
[ -z "${unrendered:-}" ] || exit "${QUILLO_SKIP_STATUS:-77}"
