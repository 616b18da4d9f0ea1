#!/usr/bin/env bash
# Time and peak memory of one run over each hostile input of the hardening
# measurements (a good record beside each).   bench/hostile_bench.sh
# Needs python3; uses the example code list.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${BIN:-}" ] || bash scripts/build >/dev/null
out=bench/out/hostile
[ -d $out/special_files ] || python3 bench/gen_hostile.py $out
# BIN=folder runs another build's icd_extract (a before-and-after table).
bin=${BIN:-build/bin}
inst=$out/install
mkdir -p $inst
cp $bin/icd_extract $bin/libicd_engine.so $bin/libicd_ocr.so $inst/
cp examples/icd10_example.tsv $inst/icd10_data.tsv
printf 'Version:   3.2\n' > $inst/icd_tool_accepted.txt
printf '%-16s %8s %10s  %s\n' input seconds "peak MiB" "the hostile file's block, first line"
for case in ${CASES:-cda_nested html_nested pdf_pages pdf_huge_page docx_run text_line snomed_bomb text_utf16 text_latin1 cda_display escapes pdf_text_page \
    pdf_jpx docx_paras docx_nested text_big text_dense html_big html_stray html_attrs html_attr_big cda_display_big \
    cda_embedded cda_embedded_deep pdf_shared bb_padded special_files}; do
  rm -f $inst/snomed_icd10cm_reference.*
  [ $case = snomed_bomb ] && cp $out/snomed_bomb_refs/* $inst/
  args=""; [ $case = pdf_pages ] && args=--no-ocr
  OMP_THREAD_LIMIT=1 /usr/bin/time -f "%e %M" -o $out/time.txt timeout -s KILL ${LIMIT:-600} $inst/icd_extract $out/$case -o $out/$case.report $args \
    >/dev/null 2>$out/$case.err || true
  read -r s kb < <(tail -1 $out/time.txt)
  grep -q "signal 9" $out/time.txt && s=">${LIMIT:-600} (killed)"
  good=$(grep -c "E11.9        01/02/2024" $out/$case.report 2>/dev/null || true)
  block=$(grep -v -e "^$out/$case/good.txt" $out/$case.report 2>/dev/null | grep -A1 "^$out/$case/" | sed -n 2p | cut -c1-90 || true)
  [ $case = snomed_bomb ] && block=$(grep "not used" $out/$case.err | cut -c1-90 || true)
  printf '%-16s %8s %10d  %s (good file: %s)\n' $case "$s" $((kb / 1024)) "$block" "$good"
done
