#!/usr/bin/env bash
# The lesson page in a real browser: headless chromium loads it with every
# console message on standard error, and any message (a refused or missing
# resource, a broken style) fails the test.  It leaves, for a person to look
# at, screenshots 1280 and 390 pixels wide (and of a typed function's page) and PDF prints on A4 and Letter
# (with a PNG of each printed page).
#
# usage: page_in_browser.sh NEWTON_EXPLORE OUTPUT_DIR
set -euo pipefail

explore=$1
out=$2
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.pdf "$out"/*.html "$out"/*.log

for program in chromium pdfinfo pdftoppm; do
  if ! command -v "$program" >/dev/null; then
    echo "FAIL: $program is not installed: scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Root in a container: no sandbox; a profile and HOME of its own, so that
# nothing is written outside the scratch directory.
run_chromium() {
  local log=$1
  shift
  local status=0
  HOME="$scratch" timeout 90 chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$scratch/profile" --enable-logging=stderr --v=0 --hide-scrollbars \
    --virtual-time-budget=5000 "$@" 2>"$log" >/dev/null || status=$?
  ((status == 0)) || fail "chromium $* exited with status $status (its log: $log)"
}

# Console messages, as chromium logs them with --enable-logging.
console_messages() { grep -E ':CONSOLE[:(]' "$1" || true; }

"$explore" report 2.0 -3.0 -0.5 --html "$out/page.html" || { echo "FAIL: report exited with $?" >&2; exit 1; }
# A typed function's page: its formulas printed from the expression, a cycle's verdict.
"$explore" report 0 1.5 --f 'x^3 - 2x + 2' --html "$out/cubic.html" || { echo "FAIL: report --f exited with $?" >&2; exit 1; }

# Chromium logs a refused load on the console but not a failed one (a
# missing file): the page's policy refuses every load, so that each shows.
grep -q "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';" "$out/page.html" ||
  fail "the page has no policy refusing outside loads: a missing resource would go unseen"

# The page names no paper size, so it prints on whatever the reader's is;
# these copies choose one each, as a printer's settings would.
sed 's|<style>|<style>@page { size: A4; }|' "$out/page.html" >"$out/page-a4.html"
sed 's|<style>|<style>@page { size: letter; }|' "$out/page.html" >"$out/page-letter.html"

check_run() {
  local what=$1 log=$2 file=$3 signature=$4
  local messages
  messages=$(console_messages "$log")
  [[ -z $messages ]] || fail "$what: console messages:"$'\n'"$messages"
  [[ -s $file ]] || fail "$what: no $file"
  [[ -s $file && $(head -c 4 "$file" | od -An -c | tr -d ' ') == "$signature" ]] || fail "$what: $file is not what it should be"
}

url="file://$(realpath "$out/page.html")"
run_chromium "$out/1280.log" --window-size=1280,4000 --screenshot="$out/page-1280.png" "$url"
check_run "1280 pixels wide" "$out/1280.log" "$out/page-1280.png" '211PNG'
run_chromium "$out/390.log" --window-size=390,4400 --screenshot="$out/page-390.png" "$url"
check_run "390 pixels wide" "$out/390.log" "$out/page-390.png" '211PNG'
run_chromium "$out/cubic.log" --window-size=1280,2400 --screenshot="$out/cubic-1280.png" "file://$(realpath "$out/cubic.html")"
check_run "the typed function's page" "$out/cubic.log" "$out/cubic-1280.png" '211PNG'

for paper in a4 letter; do
  run_chromium "$out/$paper.log" --no-pdf-header-footer --print-to-pdf="$out/page-$paper.pdf" \
    "file://$(realpath "$out/page-$paper.html")"
  check_run "printed on $paper" "$out/$paper.log" "$out/page-$paper.pdf" '%PDF'
done
# The prints are the paper chosen: the page itself forces no size.
grep -q 'Page size: *594.96 x 841.92 pts' <(pdfinfo "$out/page-a4.pdf") || fail "the A4 print is not A4"
grep -q 'Page size: *612 x 792 pts' <(pdfinfo "$out/page-letter.pdf") || fail "the Letter print is not Letter"
for paper in a4 letter; do pdftoppm -r 40 -png "$out/page-$paper.pdf" "$out/page-$paper"; done

# The check above must see what it is there to see: the same page with one
# outside picture in it gets a console message.
sed 's|<main>|<main><img src="https://example.invalid/x.png" alt="outside">|' "$out/page.html" >"$scratch/stray.html"
run_chromium "$scratch/stray.log" --window-size=390,800 --screenshot="$scratch/stray.png" "file://$scratch/stray.html"
[[ -n $(console_messages "$scratch/stray.log") ]] || fail "a page with an outside picture loaded without a console message"

exit $failed
