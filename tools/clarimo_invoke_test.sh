#!/bin/sh
# The command tool end to end on a real folder: its reply texts and exit
# codes (0 success value, 1 failure value, 2 no such command). A Windows
# build of the tool (.exe) runs under Wine, on the same folder under its
# Windows name.
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/Mis Fotos" "$work/cwd"
: > "$work/tree/Mis Fotos/Viaje 1.jpg"
cd "$work/cwd" || exit 1
case $tool in
  *.exe)
    run_tool() { wine "$tool" "$@"; }
    native() { winepath -w "$1" 2>/dev/null; }
    # The scan reports the canonical root, with the extended-length prefix.
    canonical() { printf '\\\\?\\%s' "$(native "$1")"; }
    sep='\' ;;
  *)
    run_tool() { "$tool" "$@"; }
    native() { printf '%s' "$1"; }
    canonical() { printf '%s' "$1"; }
    sep=/ ;;
esac
# A path as a JSON string's content, and a JSON text as a literal pattern of
# `case`.
json() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
literal() { printf '%s' "$1" | sed 's/[][\\*?]/\\&/g'; }
tree=$(json "$(native "$work/tree")")
root=$(literal "$(json "$(canonical "$work/tree")")")
logs=$(literal "$(json "$(native "$work/cwd")$sep")")
opts='{"caseMode":"preserve","ignoreHiddenSystem":false,"filesOnly":false,"ignoreSubfolders":false,"hidePaths":false,"spaceMode":"underscore","numberPaddingMode":"auto","numberPadding":"auto","maxLength":120}'
failures=0

check() {  # expected-exit expected-output command args
  want_code=$1 want_out=$2
  shift 2
  out=$(run_tool "$@")
  code=$?
  case $out in
    $want_out) ;;
    *) echo "FAIL $*: output $out, want $want_out"; failures=$((failures + 1)) ;;
  esac
  if [ "$code" -ne "$want_code" ]; then
    echo "FAIL $*: exit $code, want $want_code"
    failures=$((failures + 1))
  fi
}

check 0 '{"root":"'"$root"'",*"suggestedRelativePath":"Mis_Fotos'"$(literal "$(json "$sep")")"'Viaje_1.jpg"*' \
  scan_folder '{"root":"'"$tree"'","options":'"$opts"'}'
check 1 '"Indica una ruta local válida."' scan_folder '{"root":"  ","options":'"$opts"'}'
check 1 '"invalid args `root` for command `scan_folder`: command scan_folder missing required key root"' \
  scan_folder '{}'
check 2 '"Command scan_Folder not found"' scan_Folder '{}'
check 1 '"No hay elementos seleccionados para procesar."' \
  apply_changes '{"root":"'"$tree"'","options":'"$opts"',"selectedIds":[]}'
check 0 '{"appliedCount":2,"failedCount":0,*"logPath":"'"$logs"'outputs'"$(literal "$(json "$sep")")"'rename-log-*.json"}' \
  apply_changes '{"root":"'"$tree"'","options":'"$opts"',"selectedIds":[1,2]}'
[ -f "$work/tree/Mis_Fotos/Viaje_1.jpg" ] || { echo "FAIL: not renamed"; failures=$((failures + 1)); }

# Arguments from standard input: the same scan, and an apply whose selection is
# longer than one command-line argument may be (most ids match no entry).
mkdir -p "$work/big/Mis Clips"
: > "$work/big/Mis Clips/Toma 1.mov"
big=$(json "$(native "$work/big")")
printf '%s' '{"root":"'"$big"'","options":'"$opts"'}' > "$work/scan.json"
check 0 '{"root":*"suggestedRelativePath":"Mis_Clips'"$(literal "$(json "$sep")")"'Toma_1.mov"*' \
  scan_folder - < "$work/scan.json"
printf '%s' '{"root":"'"$big"'","options":'"$opts"',"selectedIds":['"$(seq -s, 1 40000)"']}' \
  > "$work/apply.json"
check 0 '{"appliedCount":2,"failedCount":0,*' apply_changes - < "$work/apply.json"
[ -f "$work/big/Mis_Clips/Toma_1.mov" ] || { echo "FAIL: not renamed from stdin"; failures=$((failures + 1)); }
ls "$work/cwd/outputs/"rename-log-*.json >/dev/null 2>&1 || { echo "FAIL: no record"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "clarimo-invoke: all checks passed"
[ "$failures" -eq 0 ]
