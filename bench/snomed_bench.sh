#!/usr/bin/env bash
# Load time and peak memory of the SNOMED CT map loader on a full-size file,
# and load times of the DC reference and the ICD-9-CM bridge at realistic sizes.
#   bench/snomed_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build >/dev/null
out=bench/out/snomed
[ -f $out/snomed_icd10cm_reference.json.gz ] || python3 bench/gen_snomed.py $out
/usr/bin/time -f 'peak RSS %M KiB' build/bin/snomed_load $out 1
build/bin/snomed_load $out 3
[ -f $out/dc/dc_reference.json ] || python3 bench/gen_dc_gem.py $out/dc
build/bin/snomed_load $out/dc 5 dc-gem
