#!/usr/bin/env bash
# Time and peak memory of the evidence packet for a scanned folder.
#   bench/packet_bench.sh [PAGES]   (default 1000; each page prints 3 to 5 codes)
#   FINDINGS=300 makes the packet of 300 of the run's findings, spread evenly.
# Makes a born-digital PDF of PAGES visit notes (gen_pdf.py), turns it into
# one scanned PDF of PAGES image pages (gen_scans.py, mupdf-tools), runs the
# extraction with OCR (its words kept in the OCR cache, as a user's run
# keeps them), then writes the packet and reports its time and peak memory
# alone. Needs the full code list at ../shared/data/icd10_data.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-1000}
data=${ICD10_DATA:-../shared/data/icd10_data.tsv}
[ -f "$data" ] || { echo "the full code list is not at $data" >&2; exit 2; }
cmake --build build --target packet_time >/dev/null
out=bench/out/packet
inst=$out/install
mkdir -p "$inst"
cp build/bin/packet_time build/bin/libicd_engine.so build/bin/libicd_ocr.so "$inst/"
cp "$data" "$inst/icd10_data.tsv"
export OMP_THREAD_LIMIT=1
# A per-user folder of the bench's own, emptied: the run fills its OCR cache
# as a user's run does, and the packet takes the scanned pages' words from it.
# KEEP_CACHE=1 keeps the cache of the last run: the run is then a re-run.
[ -n "${KEEP_CACHE:-}" ] || rm -rf "$out/home"
mkdir -p "$out/home" && export HOME=$(realpath "$out/home") XDG_DATA_HOME= LOCALAPPDATA=
src=$out/born$pages.pdf
[ -f "$src" ] || python3 bench/gen_pdf.py "$src" --pages "$pages" --codes "$data" >/dev/null
if [ ! -f "$out/scans$pages/all/scans.pdf" ]; then
  python3 bench/gen_scans.py "$src" "$out/scans$pages" --pages "$pages" >/dev/null
  rm -f "$out/scans$pages"/scan_*.pdf
fi
/usr/bin/time -f 'whole process: %e s, peak %M KiB' "$inst/packet_time" "$out/scans$pages/all/scans.pdf" \
  "$out/packet$pages.pdf" ${FINDINGS:-} 2>&1 | grep -v '^   '
ls -l "$out/packet$pages.pdf" | awk '{printf "packet file: %.1f MB\n", $5 / 1e6}'
