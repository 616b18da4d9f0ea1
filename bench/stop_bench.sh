#!/usr/bin/env bash
# How soon Ctrl+C ends a run that is inside a large file: for each hostile
# shape, SIGINT after AFTER seconds (default 2), then the seconds from the
# signal to the program's end, its status and whether the partial report was
# written. SIGNALS=2 sends a second Ctrl+C 0.05 s after the first (write
# what is done now, without waiting for the file in hand): status 130 and a
# report are expected, never a crash.
#   bench/stop_bench.sh   (after bench/hostile_bench.sh made the inputs)
set -uo pipefail
cd "$(dirname "$0")/.."
out=bench/out/hostile
inst=$out/install
[ -x $inst/icd_extract ] || { echo "run bench/hostile_bench.sh first"; exit 1; }
after=${AFTER:-2}
printf '%-16s %14s %7s  %s\n' input "s after signal" status report
for case in ${CASES:-html_big text_big text_line docx_run cda_nested pdf_text_page pdf_pages}; do
  rm -f $out/$case.stop*.txt
  $inst/icd_extract $out/$case -o $out/$case.stop.txt --no-ocr >/dev/null 2>&1 &
  pid=$!
  sleep "$after"
  t0=$(date +%s.%N)
  kill -INT $pid 2>/dev/null
  for ((n = 1; n < ${SIGNALS:-1}; n++)); do sleep 0.05; kill -INT $pid 2>/dev/null; done
  wait $pid
  status=$?
  t1=$(date +%s.%N)
  report=no
  ls $out/$case.stop*.txt >/dev/null 2>&1 && report=yes
  printf '%-16s %14.2f %7s  %s\n' $case "$(echo "$t1 - $t0" | bc)" $status $report
done
