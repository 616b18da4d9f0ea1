#!/usr/bin/env bash
# Text throughput and peak memory of icd_extract on a synthetic corpus.
#   bench/text_throughput.sh [MB]          (default 100)
# Needs the full code list at ../shared/data/icd10_data.tsv (or ICD10_DATA=path).
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-100}
data=${ICD10_DATA:-../shared/data/icd10_data.tsv}
[ -f "$data" ] || { echo "code list not found: $data" >&2; exit 1; }
bash scripts/build >/dev/null
out=bench/out
corpus=$out/corpus_${mb}mb
[ -d "$corpus" ] || python3 bench/gen_text_corpus.py "$corpus" --mb "$mb" --files $((mb * 10))
inst=$out/install
mkdir -p "$inst"
cp build/bin/icd_extract build/bin/libicd_engine.so build/bin/libicd_ocr.so "$inst/"
cp "$data" "$inst/icd10_data.tsv"
printf 'Version:   3.2\n' > "$inst/icd_tool_accepted.txt"
bytes=$(du -sb "$corpus" | cut -f1)
# Best of three runs: this machine's timings vary from run to run.
runs=${RUNS:-3}
secs=999999; kb=0
for _ in $(seq "$runs"); do
  /usr/bin/time -f '%e %M' -o $out/time.txt "$inst/icd_extract" "$corpus" -o $out/report.txt >/dev/null 2>$out/progress.txt
  read -r s k < $out/time.txt
  secs=$(python3 -c "print(min($secs, $s))")
  [ "$k" -gt "$kb" ] && kb=$k
done
python3 - "$bytes" "$secs" "$kb" "$(stat -c %s $out/report.txt)" <<'PY'
import sys
b, s, kb, rep = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"corpus {b/1e6:.1f} MB in {s:.2f} s: {b/1e6/s:.1f} MB/s; peak RSS {kb/1024:.0f} MiB; report {rep/1e6:.1f} MB")
PY
