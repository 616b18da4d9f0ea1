#!/usr/bin/env bash
# PDF speed, memory and OCR accuracy of icd_extract.
#   bench/pdf_bench.sh [born|memory|scanned|all]
# Needs mupdf-tools, tesseract-ocr and img2pdf (for making scans and the
# reference timings) and the full code list at ../shared/data/icd10_data.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
data=${ICD10_DATA:-../shared/data/icd10_data.tsv}
bash scripts/build >/dev/null
out=bench/out/pdf
inst=$out/install
mkdir -p "$inst"
cp build/bin/icd_extract build/bin/libicd_engine.so build/bin/libicd_ocr.so "$inst/"
cp "$data" "$inst/icd10_data.tsv"
printf 'Version:   3.2\n' > "$inst/icd_tool_accepted.txt"
export OMP_THREAD_LIMIT=1

best_of() {  # best wall time of N runs of a command
  local n=$1; shift
  local best=999999
  for _ in $(seq "$n"); do
    /usr/bin/time -f '%e %M' -o $out/t.txt "$@" >/dev/null 2>&1
    read -r s k < $out/t.txt
    best=$(python3 -c "print(min($best, $s))")
  done
  echo "$best"
}

if [ "$what" = born ] || [ "$what" = all ]; then
  [ -f $out/born1000.pdf ] || python3 bench/gen_pdf.py $out/born1000.pdf --pages 1000 --codes "$data" >/dev/null
  ours=$(best_of 3 "$inst/icd_extract" $out/born1000.pdf -o $out/r.txt)
  ref=$(best_of 3 mutool draw -F txt -o /dev/null $out/born1000.pdf)
  python3 -c "o=$ours; r=$ref; print(f'born-digital 1000 pages: icd_extract {1000/o:.0f} pages/s, mutool draw -F txt {1000/r:.0f} pages/s, ratio {r/o:.2f}')"
fi

if [ "$what" = memory ] || [ "$what" = all ]; then
  [ -f $out/born5000.pdf ] || python3 bench/gen_pdf.py $out/born5000.pdf --pages 5000 --codes "$data" --seed 2 >/dev/null
  /usr/bin/time -f '%e %M' -o $out/t.txt "$inst/icd_extract" $out/born5000.pdf -o $out/r5.txt >/dev/null 2>&1
  read -r s k < $out/t.txt
  echo "born-digital 5000 pages: ${s} s, peak RSS $((k / 1024)) MiB"
fi

if [ "$what" = scanned ] || [ "$what" = all ]; then
  pages=${SCAN_PAGES:-12}
  if [ ! -f $out/scanned.pdf ]; then
    python3 bench/gen_pdf.py $out/clean.pdf --pages "$pages" --codes "$data" --codes-out $out/printed.tsv --seed 3 >/dev/null
    rm -rf $out/png && mkdir -p $out/png
    mutool draw -q -r 200 -c gray -o "$out/png/page-%03d.png" $out/clean.pdf
    img2pdf --pagesize Letter -o $out/scanned.pdf $out/png/page-*.png
  fi
  one=$(ICD_OCR_WORKERS=1 best_of 1 "$inst/icd_extract" $out/scanned.pdf -o $out/r1.txt)
  two=$(ICD_OCR_WORKERS=2 best_of 1 "$inst/icd_extract" $out/scanned.pdf -o $out/r2.txt)
  tess=$(best_of 1 bash -c "for f in $out/png/page-*.png; do tesseract \$f - >/dev/null 2>&1; done")
  ICD_OCR_WORKERS=2 "$inst/icd_extract" $out/scanned.pdf -o $out/r2.txt >/dev/null 2>&1 || true
  python3 - "$pages" "$one" "$two" "$tess" $out/printed.tsv $out/r2.txt <<'PY'
import re, sys
pages, one, two, tess = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
printed = {}
for line in open(sys.argv[5]):
    p, codes = line.rstrip("\n").split("\t")
    printed[p] = set(codes.split())
found, group = {}, None
for line in open(sys.argv[6]):
    m = re.match(r"   (p\d+)", line)
    if m: group = m.group(1)
    m = re.match(r"      (\S+)\s+\S+\s+.*\(OCR\)$", line)
    if m and group: found.setdefault(group, set()).add(m.group(1))
total = sum(len(v) for v in printed.values())
hit = sum(len(printed[p] & found.get(p, set())) for p in printed)
false = sum(len(found.get(p, set()) - printed[p]) for p in printed)
print(f"scanned {pages} pages: 1 worker {pages/one:.3f} pages/s, 2 workers {pages/two:.3f} pages/s (x{one/two:.2f}); "
      f"per page ours {one/pages:.2f} s vs tesseract command {tess/pages:.2f} s (x{one/tess:.2f}); "
      f"codes found {hit}/{total} = {100*hit/total:.1f}%, codes not printed {false}")
PY
fi
