#!/usr/bin/env bash
# Layers call only down.  Reads the built subsystem libraries of a build
# folder with nm and fails, naming each symbol, when a library needs a name
# that only a library of a higher layer defines.
#   tools/layer_check.sh BUILD_DIR [--all]
#   tools/layer_check.sh libdv_<subsystem>.a ... [--all]
#   tools/layer_check.sh --expect-upward SYMBOL BUILD_DIR
# --all also prints, for every pair of libraries, how many names flow.
# --expect-upward is the check's own test: it passes only when the check
# fails on BUILD_DIR and names SYMBOL.
set -u
if [ "${1:-}" = --expect-upward ]; then
    symbol=${2:?usage: layer_check.sh --expect-upward SYMBOL BUILD_DIR}
    out=$("$0" "${3:?usage: layer_check.sh --expect-upward SYMBOL BUILD_DIR}")
    rc=$?
    printf '%s\n' "$out"
    if [ "$rc" -eq 0 ]; then
        echo "layer check: expected a failure naming $symbol, but the check passed"
        exit 1
    fi
    if ! printf '%s\n' "$out" | grep -q -F " needs $symbol"; then
        echo "layer check: the failure does not name $symbol"
        exit 1
    fi
    exit 0
fi
# The libraries: libdv_<subsystem>.a files named on the command line, or
# those in the build folder given.
dir=${1:?usage: layer_check.sh BUILD_DIR [--all]}
all=""
libs=()
for arg in "$@"; do
    case "$arg" in
    --all) all=1 ;;
    *.a) libs+=("$arg") ;;
    esac
done
if [ ${#libs[@]} -eq 0 ]; then
    for s in platform engine track physics race net editor frontend; do
        [ -f "$dir/libdv_$s.a" ] && libs+=("$dir/libdv_$s.a")
    done
fi
if [ ${#libs[@]} -eq 0 ]; then
    echo "layer check: no subsystem libraries in $dir"
    exit 2
fi
nm_tool=${NM:-nm}
order=(platform engine track physics race net editor frontend)
declare -A rank=([platform]=0 [engine]=1 [track]=2 [physics]=3 [race]=4 [net]=5 [editor]=5 [frontend]=6)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for a in "${libs[@]}"; do
    s=$(basename "$a" .a)
    s=${s#libdv_}
    [ -n "${rank[$s]:-}" ] || { echo "layer check: $a is no subsystem library"; exit 2; }
    [ -f "$a" ] || { echo "layer check: $a is missing"; exit 2; }
    "$nm_tool" --defined-only "$a" 2>/dev/null |
        awk 'NF >= 3 && $2 ~ /[TDBRVWuiG]/ {print $3}' | sort -u >"$tmp/d.$s"
    "$nm_tool" -u "$a" 2>/dev/null | awk 'NF >= 2 {print $2}' | sort -u >"$tmp/u.$s"
done
status=0
for s in "${order[@]}"; do
    [ -f "$tmp/u.$s" ] || continue
    # Names the library's own layer or a lower one defines are fine.
    : >"$tmp/low"
    for t in "${order[@]}"; do
        [ -f "$tmp/d.$t" ] && [ "${rank[$t]}" -le "${rank[$s]}" ] && cat "$tmp/d.$t" >>"$tmp/low"
    done
    sort -u -o "$tmp/low" "$tmp/low"
    comm -23 "$tmp/u.$s" "$tmp/low" >"$tmp/need"
    for t in "${order[@]}"; do
        [ -f "$tmp/d.$t" ] && [ "$t" != "$s" ] || continue
        if [ -n "$all" ]; then
            n=$(comm -12 "$tmp/u.$s" "$tmp/d.$t" | wc -l)
            [ "$n" -gt 0 ] && echo "$s -> $t: $n"
        fi
        [ "${rank[$t]}" -gt "${rank[$s]}" ] || continue
        comm -12 "$tmp/need" "$tmp/d.$t" >"$tmp/both"
        while read -r sym; do
            status=1
            echo "layer check: libdv_$s (layer ${rank[$s]}) needs $(c++filt "$sym") [$sym]," \
                 "which only libdv_$t (layer ${rank[$t]}) defines"
        done <"$tmp/both"
    done
done
[ "$status" = 0 ] && echo "layer check: every library needs names only from the layers below it"
exit $status
