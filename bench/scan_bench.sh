#!/usr/bin/env bash
# Scanned records at scale, measured side by side in one run:
#   bench/scan_bench.sh [all | PART...]   PART: speed cache blank folder born big tuning
# Sizes: SCAN_PAGES (36), BORN_PAGES (1000), BIG_PAGES (3000). Needs a built
# tree (bash scripts/build), mupdf-tools (bash scripts/setup bench installs
# it and the programs compared with), and the full code list at
# ../shared/data/icd10_data.tsv; OCRmyPDF, pdftoppm (poppler-utils) and
# tesseract-ocr are compared with when installed and skipped, saying so,
# when not. Everything it writes stays in bench/out/scan; the OCR cache is
# that folder's own, never the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
parts=" ${*:-all} "
# Whether PART is asked for: named, or "all" (which leaves out tuning).
want() { [[ "$parts" == *" $1 "* ]] || { [[ "$parts" == *" all "* ]] && [ "$1" != tuning ]; }; }
data=${ICD10_DATA:-../shared/data/icd10_data.tsv}
[ -f "$data" ] || { echo "skipped: no code list at $data"; exit 0; }
out=bench/out/scan
inst=$out/install
mkdir -p "$inst" "$out/user"
cp build/bin/icd_extract build/bin/libicd_engine.so build/bin/libicd_ocr.so "$inst/"
cp "$data" "$inst/icd10_data.tsv"
printf 'Version:   %s\n' "$(build/bin/icd_extract --version | awk '{print $2; exit}')" > "$inst/icd_tool_accepted.txt"
export OMP_THREAD_LIMIT=1 XDG_DATA_HOME="$PWD/$out/user"
unset LOCALAPPDATA
ours="$inst/icd_extract"
pages=${SCAN_PAGES:-36}

# Wall seconds and peak memory (KiB) of one run: "S K".
timed() {
  /usr/bin/time -f '%e %M' -o $out/t.txt "$@" >/dev/null 2>$out/err.txt || true
  cat $out/t.txt
}
secs() { timed "$@" | awk '{print $1}'; }
have() { command -v "$1" >/dev/null 2>&1; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }

# The corpus: a born-digital PDF with known printed codes, its pages
# rendered to one-page scans and to one scanned file; and that file with a
# blank back after every page, as a duplex scanner writes it.
if [ ! -f $out/scans/all/scans.pdf ] || [ "$(cat $out/pages 2>/dev/null)" != "$pages" ]; then
  rm -rf $out/scans
  python3 bench/gen_pdf.py $out/clean.pdf --pages "$pages" --codes "$data" --codes-out $out/printed.tsv --seed 3 >/dev/null
  python3 bench/gen_scans.py $out/clean.pdf $out/scans --pages "$pages" >/dev/null
  python3 - "$out" <<'PY'
import sys, zlib
sys.path.insert(0, "bench")
import gen_scans
out = sys.argv[1]
# The scans' own pixels, read back from the one-file PDF is overkill: render again.
import subprocess, tempfile, os
images = []
with tempfile.TemporaryDirectory() as tmp:
    n = 1
    while os.path.exists(f"{out}/scans/scan_{n}.pdf"):
        subprocess.run(["mutool", "draw", "-q", "-r", "200", "-c", "gray", "-o", f"{tmp}/p.pgm", f"{out}/clean.pdf", str(n)],
                       check=True, stderr=subprocess.DEVNULL)
        img = gen_scans.read_pgm(f"{tmp}/p.pgm")
        images += [img, (img[0], img[1], bytes([250]) * (img[0] * img[1]))]
        n += 1
open(f"{out}/with_blanks.pdf", "wb").write(gen_scans.pdf(images, 200))
PY
  echo "$pages" > $out/pages
fi
scanned=$out/scans/all/scans.pdf
echo "Scanned corpus: $pages pages (bench/gen_pdf.py seed 3, rendered by bench/gen_scans.py at 200 dpi); $(getconf _NPROCESSORS_ONLN) cores"

# Codes found against codes printed, from a report: "recall precision".
accuracy() {
  python3 - $out/printed.tsv "$1" <<'PY'
import re, sys
printed = {}
for line in open(sys.argv[1]):
    p, codes = line.rstrip("\n").split("\t")
    printed[p] = set(codes.split())
found, group = {}, None
for line in open(sys.argv[2]):
    m = re.match(r"   (p\d+)", line)
    if m: group = m.group(1)
    m = re.match(r"      (\S+)\s+\S+\s+.*\(OCR\)$", line)
    if m and group: found.setdefault(group, set()).add(m.group(1))
hit = sum(len(printed[p] & found.get(p, set())) for p in printed)
got = sum(len(v) for v in found.values())
total = sum(len(v) for v in printed.values())
print(f"{100*hit/max(total,1):.1f}% {100*hit/max(got,1):.1f}%")
PY
}

if want speed; then
  t_ours=$(secs "$ours" --no-cache -j 2 -q $scanned -o $out/r.txt)
  line="one scanned PDF, $pages pages: icd_extract $(python3 -c "print(f'{$pages/$t_ours:.2f}')") pages/s"
  if have ocrmypdf; then
    t_omp=$(secs ocrmypdf --jobs 2 --sidecar $out/sidecar.txt --output-type none $scanned -)
    line+="; OCRmyPDF --jobs 2 --sidecar --output-type none $(python3 -c "print(f'{$pages/$t_omp:.2f}')") pages/s (x$(ratio $t_omp $t_ours))"
  else
    line+="; OCRmyPDF: not installed (apt-get install ocrmypdf)"
  fi
  if have pdftoppm && have tesseract; then
    t_pt=$(secs bash -c "rm -rf $out/ppm && mkdir $out/ppm && pdftoppm -r 200 -gray $scanned $out/ppm/p &&
      ls $out/ppm/*.pgm | xargs -P 2 -I{} tesseract {} - >/dev/null 2>&1")
    line+="; pdftoppm + tesseract (2 at once) $(python3 -c "print(f'{$pages/$t_pt:.2f}')") pages/s (x$(ratio $t_pt $t_ours))"
  else
    line+="; pdftoppm + tesseract: not installed (poppler-utils, tesseract-ocr)"
  fi
  echo "$line"
fi

if want cache; then
  "$ours" --clear-cache >/dev/null 2>&1
  first=$(secs "$ours" -q $out/scans -o $out/first.txt)
  again=$(secs "$ours" -q $out/scans -o $out/again.txt)
  same=$(diff <(grep -v '^When:' $out/first.txt) <(grep -v '^When:' $out/again.txt) >/dev/null && echo same || echo DIFFERENT)
  echo "folder of $pages one-page scans + all/scans.pdf: first run ${first} s, re-run ${again} s (x$(ratio $first $again) faster), reports $same"
fi

if want blank; then
  t_plain=$(secs "$ours" --no-cache -q $scanned -o $out/r.txt)
  t_blank=$(secs "$ours" --no-cache -q $out/with_blanks.pdf -o $out/rb.txt)
  n_blank=$(grep -o 'NOTE: [0-9]* scanned page(s) blank' $out/rb.txt | awk '{print $2}')
  saved="not measured (tesseract-ocr not installed)"
  if have tesseract; then
    python3 -c "open('$out/blank.pgm','wb').write(b'P5 1700 2200 255\n' + bytes([250]) * (1700 * 2200))"
    t_one=$(secs tesseract $out/blank.pgm -)
    saved="about $(python3 -c "print(f'{${n_blank:-0}*$t_one/2:.1f}')") s saved on 2 workers (tesseract takes ${t_one} s on one blank page)"
  fi
  echo "blank backs: ${n_blank:-0} of $((2 * pages)) pages blank ($(python3 -c "print(f'{100*${n_blank:-0}/(2*$pages):.0f}')")%): ${t_blank} s with them vs ${t_plain} s without; $saved"
fi

if want folder; then
  rm -rf $out/ones && mkdir $out/ones && ln $out/scans/scan_*.pdf $out/ones/
  one=$(secs "$ours" --no-cache -q -j 1 $out/ones -o $out/f1.txt)
  two=$(secs "$ours" --no-cache -q -j 2 $out/ones -o $out/f2.txt)
  echo "folder of $pages one-page scans: 1 worker ${one} s, 2 workers ${two} s (x$(ratio $one $two))"
fi

if want born; then
  born=${BORN_PAGES:-1000}
  [ -f $out/born$born.pdf ] || python3 bench/gen_pdf.py $out/born$born.pdf --pages "$born" --codes "$data" >/dev/null
  # A third of a second each: one run of each would measure the machine's
  # swings, so each runs BORN_RUNS times, in turn, and the medians are compared.
  runs=${BORN_RUNS:-11} mine=() theirs=()
  for _ in $(seq "$runs"); do
    mine+=("$(secs "$ours" -q $out/born$born.pdf -o $out/rborn.txt)")
    theirs+=("$(secs mutool draw -q -F txt -o /dev/null $out/born$born.pdf)")
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  t_ours=$(median "${mine[@]}") t_mu=$(median "${theirs[@]}")
  echo "born-digital $born pages (medians of $runs runs each, in turn): icd_extract ${t_ours} s, mutool draw -F txt ${t_mu} s (x$(ratio $t_mu $t_ours))"
fi

if want big; then
  # The corpus's pages over and over, as one scanned claims file.
  big=${BIG_PAGES:-3000}
  if [ ! -f $out/big.pdf ] || [ "$(cat $out/big_pages 2>/dev/null)" != "$big $pages" ]; then
    python3 - $out/clean.pdf $out/big.pdf "$big" <<'PY'
import os, subprocess, sys, tempfile
sys.path.insert(0, "bench")
import gen_scans
src, dst, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
images = []
with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["mutool", "draw", "-q", "-r", "200", "-c", "gray", "-o", f"{tmp}/p%d.pgm", src], check=True)
    k = 1
    while os.path.exists(f"{tmp}/p{k}.pgm"):
        images.append(gen_scans.read_pgm(f"{tmp}/p{k}.pgm"))
        k += 1
open(dst, "wb").write(gen_scans.pdf([images[i % len(images)] for i in range(n)], 200))
PY
    echo "$big $pages" > $out/big_pages
  fi
  "$ours" --clear-cache >/dev/null 2>&1
  read -r s k <<<"$(timed "$ours" -j 2 $out/big.pdf -o $out/rbig.txt)"
  steps=$(grep -c 'OCR big.pdf page' $out/err.txt || true)
  line="one scanned file of $big pages: icd_extract ${s} s ($(python3 -c "print(f'{$big/$s:.2f}')") pages/s), peak memory $((k / 1024)) MiB, $steps progress lines"
  if have ocrmypdf; then
    read -r so ko <<<"$(timed ocrmypdf --jobs 2 --sidecar $out/bigsidecar.txt --output-type none $out/big.pdf -)"
    line+="; OCRmyPDF --jobs 2 --sidecar --output-type none ${so} s ($(python3 -c "print(f'{$big/$so:.2f}')") pages/s, x$(ratio $so $s)), peak memory of its largest process $((ko / 1024)) MiB"
  else
    line+="; OCRmyPDF: not installed (apt-get install ocrmypdf)"
  fi
  echo "$line"
fi

if want tuning; then
  for t in "" "invert=0" "psm=6" "psm=6,invert=0" "psm=4,invert=0"; do
    s=$(ICD_OCR_TUNING="$t" secs "$ours" --no-cache -j 2 -q $scanned -o $out/rt.txt)
    echo "settings '${t:-as shipped}': $(python3 -c "print(f'{$pages/$s:.2f}')") pages/s, recall precision $(accuracy $out/rt.txt)"
  done
fi
