#!/usr/bin/env bash
# Runs two builds of icd_extract side by side over the same records and
# compares every output (report, handoff, export, findings CSV) byte for
# byte, with the report's "When:" line masked. Usage:
#   bash bench/compare_outputs.sh OLD_BIN_DIR NEW_BIN_DIR [TARGET...]
# Each BIN_DIR holds icd_extract with its engine; both use the full code list
# from ../shared/data. Without targets: the examples, the shared CDA documents
# and the development documents, each read with and without the wider reading.
set -uo pipefail
cd "$(dirname "$0")/.."
old=$(realpath "$1") new=$(realpath "$2"); shift 2
data=$(realpath ../shared/data 2>/dev/null || true)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(examples/records)
  for d in cda dev/va dev/notes dev/mtsamples; do [ -d "$data/$d" ] && targets+=("$data/$d"); done
fi
[ -f "$data/icd10_data.tsv" ] || { echo "SKIPPED: no full code list in ../shared/data" >&2; exit 0; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
setup() {  # a private copy of a build, with the code list beside it and the terms accepted
  mkdir -p "$work/$1"; cp -a "$2"/icd_extract "$2"/lib*.so "$work/$1/"
  ln -s "$data/icd10_data.tsv" "$work/$1/icd10_data.tsv"
  echo "I accept" | HOME="$work/home" XDG_DATA_HOME="$work/home/$1" "$work/$1/icd_extract" --accept-terms >/dev/null 2>&1 || { echo "cannot accept the terms for $1" >&2; exit 2; }
}
setup old "$old"; setup new "$new"
differ=0; n=0
for t in "${targets[@]}"; do
  for wide in "" --wide-headings; do
    n=$((n + 1))
    for side in old new; do
      # Both sides write to the same place, so the paths they print agree.
      run="$work/run"; rm -rf "$run"; mkdir -p "$run"
      HOME="$work/home" XDG_DATA_HOME="$work/home/$side" "$work/$side/icd_extract" "$t" -o "$run/r.txt" \
        --handoff --export --csv -q $wide -j 2 >"$run/stdout" 2>"$run/stderr" </dev/null
      echo "status $?" >>"$run/stdout"
      [ -s "$run/r.txt" ] || echo "NOTE: no report from $side for $t" >&2
      [ -f "$run/r.txt" ] && sed -i -e 's/^When: .*/When: -/' -e 's/^Started: .*/Started: -/' "$run/r.txt"
      for f in "$run"/*.json; do [ -f "$f" ] && sed -i -E 's/"(generated|exported_at|when)": "[^"]*"/"\1": "-"/' "$f"; done
      mkdir -p "$work/out/$n"; mv "$run" "$work/out/$n/$side"
    done
    if ! diff -r "$work/out/$n/old" "$work/out/$n/new" >"$work/diff.$n"; then
      differ=$((differ + 1))
      echo "DIFFERS: $t $wide"; head -40 "$work/diff.$n"
    else
      echo "same: $t $wide"
    fi
  done
done
echo "$((n - differ)) same, $differ differ"
[ "$differ" -eq 0 ]
