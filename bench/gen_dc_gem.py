#!/usr/bin/env python3
"""Writes a realistic-size DC reference (5,000 direct rows) and ICD-9-CM bridge
(5,000 rows) with their manifests, for timing their loaders.

usage: gen_dc_gem.py OUT_DIR
"""
import hashlib, json, os, random, sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(3)
letters = "ABCDEFGHIJKLMNOPQRSTVWXYZ"
names = {str(5000 + i): f"Diagnostic code {i}" for i in range(800)}
dcs = list(names)
codes = sorted({rng.choice(letters) + f"{rng.randint(0, 99):02d}" + str(rng.randint(0, 9)) + str(rng.randint(0, 9)) for _ in range(6000)})[:5000]
direct = {c: [rng.choice(dcs), rng.choice(["verified", "high"])] for c in codes}
cats = sorted({c[:3] for c in codes})
derived, ambiguous = {}, {}
for c in cats:
    t = rng.randint(1, 20); v = rng.randint(1, t)
    (derived if v * 100 >= 60 * t else ambiguous)[c] = [rng.choice(dcs), v, t]
dc = {"schema": "icd10-dc-reference/1", "generated": "x", "source": {"name": 1, "sha256": 1, "bytes": 1, "rows": 1},
      "code_list": {"name": 1, "sha256": 1, "rows": 1},
      "policy": {"floor_percent": 60, "category_length": 3, "vote_basis": "x"},
      "counts": {"source_rows": 1, "direct_usable": len(direct), "cdc_missing": 0, "direct_category_rows": 0,
                 "derived_categories": len(derived), "ambiguous_categories": len(ambiguous), "distinct_dcs": len(names)},
      "direct": direct, "derived": derived, "ambiguous": ambiguous, "dc_names": names}
b = json.dumps(dc).encode()
open(f"{out}/dc_reference.json", "wb").write(b)
json.dump({"schema": "icd10-dc-reference/1", "artifact": {"name": "dc_reference.json", "sha256": hashlib.sha256(b).hexdigest()}},
          open(f"{out}/dc_reference.manifest.json", "w"))
bridge = {}
while len(bridge) < 5000:
    k = str(rng.randint(100, 99999))
    bridge[k] = rng.sample(codes, rng.randint(1, 3))
slots = sum(len(v) for v in bridge.values())
gem = {"schema": "icd9-gem-bridge/1", "generated": "x", "source": {"name": 1, "sha256": 1, "bytes": 1, "rows": len(bridge)},
       "code_list": {"name": 1, "sha256": 1, "rows": 1},
       "policy": {"floor_percent": 60, "dispositions": ["ambiguous", "mapped", "unmapped"], "vote_basis": "x"},
       "counts": {"source_rows": len(bridge), "bridge_rows": len(bridge), "multi_target_rows": sum(len(v) > 1 for v in bridge.values()),
                  "target_slots": slots, "distinct_targets": len({t for v in bridge.values() for t in v}),
                  "targets_outside_code_list": 0, "rows_with_no_current_target": 0},
       "bridge": bridge, "ledger": {},
       "dc_audit": {"reference": {"name": "x", "sha256": "y"}, "counts": {"ambiguous": 0, "mapped": len(bridge), "unmapped": 0}}}
b = json.dumps(gem).encode()
open(f"{out}/icd9_gem_reference.json", "wb").write(b)
json.dump({"artifact": {"name": "icd9_gem_reference.json", "sha256": hashlib.sha256(b).hexdigest()}},
          open(f"{out}/icd9_gem_reference.manifest.json", "w"))
print(f"DC reference {len(direct)} direct rows, bridge {len(bridge)} rows")
