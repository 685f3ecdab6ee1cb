#!/usr/bin/env bash
# The layer rule on the object code: no layer's library may refer to a symbol that only a higher
# layer's library defines. An include that the include check misses, or a declaration written by hand,
# still links in a static build (the program links every layer); this finds it in the symbol tables.
#
#   symbol_check.sh NM [--expect PATTERN] NAME=LIB[,LIB...] ...   (the layers bottom up)
#
# Prints each such reference as "layer -> symbol (defined in layer)". Exit 1 on any; with --expect,
# exit 0 only if a reference matching PATTERN (a grep -E pattern over the demangled line) is found.
set -euo pipefail
export LC_ALL=C
nm=$1
shift
expect=""
if [[ ${1:-} == --expect ]]; then
    expect=$2
    shift 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
for entry in "$@"; do
    name=${entry%%=*}
    IFS=, read -r -a libs <<<"${entry#*=}"
    names+=("$name")
    : >"$work/$name.def"
    : >"$work/$name.und"
    for lib in "${libs[@]}"; do
        [[ -f $lib ]] || { echo "no library $lib" >&2; exit 2; }
        # Portable format: "symbol type [value size]"; global definitions of any kind, and references.
        "$nm" -P "$lib" 2>/dev/null | awk '$2 ~ /^[BDGRSTVWiu]$/ { print $1 > "'"$work/$name.def.raw"'" }
                                           $2 == "U" { print $1 > "'"$work/$name.und.raw"'" }'
        [[ -f $work/$name.def.raw ]] && cat "$work/$name.def.raw" >>"$work/$name.def"
        [[ -f $work/$name.und.raw ]] && cat "$work/$name.und.raw" >>"$work/$name.und"
        rm -f "$work/$name.def.raw" "$work/$name.und.raw"
    done
    sort -u -o "$work/$name.def" "$work/$name.def"
    sort -u -o "$work/$name.und" "$work/$name.und"
done

: >"$work/found"
: >"$work/below"
count=${#names[@]}
for ((i = 0; i < count; ++i)); do
    name=${names[i]}
    sort -u -m "$work/below" "$work/$name.def" -o "$work/below"
    # What this layer refers to that neither it nor a layer below defines.
    comm -23 "$work/$name.und" "$work/below" >"$work/open"
    for ((j = i + 1; j < count; ++j)); do
        higher=${names[j]}
        comm -12 "$work/open" "$work/$higher.def" | while read -r sym; do
            echo "$name -> $(c++filt "$sym" 2>/dev/null || echo "$sym") (defined in $higher)"
        done >>"$work/found"
        comm -23 "$work/open" "$work/$higher.def" >"$work/open.rest"
        mv "$work/open.rest" "$work/open"
    done
done

found=$(wc -l <"$work/found")
echo "references to symbols defined only in a higher layer: $found"
sed 's/^/  /' "$work/found"
if [[ -n $expect ]]; then
    if grep -Eq -- "$expect" "$work/found"; then exit 0; fi
    echo "expected a reference matching: $expect" >&2
    exit 1
fi
[[ $found -eq 0 ]]
