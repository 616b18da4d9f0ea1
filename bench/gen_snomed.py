#!/usr/bin/env python3
"""Writes a full-size synthetic SNOMED CT map reference and its manifest:
140,000 mapped concepts with a realistic mix of rows, 500,000 typed concepts.

usage: gen_snomed.py OUT_DIR [--concepts 140000] [--typed 500000]
"""
import argparse, gzip, hashlib, json, os, random

ap = argparse.ArgumentParser()
ap.add_argument("out")
ap.add_argument("--concepts", type=int, default=140000)
ap.add_argument("--typed", type=int, default=500000)
a = ap.parse_args()
rng = random.Random(7)
letters = "ABCDEFGHIJKLMNOPQRSTVWXYZ"


def target():
    t = rng.choice(letters) + str(rng.randint(0, 9)) + str(rng.randint(0, 9))
    if rng.random() < 0.8:
        t += "." + "".join(rng.choice("0123456789X") for _ in range(rng.randint(1, 4)))
    return t


ids = rng.sample(range(100000, 999999999999), a.typed)
mapped = ids[:a.concepts]
m, states = {}, {"conditional": 0, "direct": 0, "multi_group": 0, "no_classification": 0}
rows = blank = placeholder = 0
targets = set()
for cid in mapped:
    r = rng.random()
    if r < 0.70:
        t = target(); rs = [[1, 1, "TRUE", "ALWAYS " + t, t, "447561005", "447637006"]]; states["direct"] += 1
    elif r < 0.80:
        t1, t2 = target(), target()
        rs = [[1, 1, "TRUE", "ALWAYS " + t1, t1, "447561005", "447637006"],
              [2, 1, "TRUE", "ALWAYS " + t2, t2, "447561005", "447637006"]]; states["multi_group"] += 1
    elif r < 0.95:
        t1, t2 = target(), target()
        rs = [[1, 1, "IFA 248153007 | Male (finding) |", "IF MALE CHOOSE " + t1 + " | MAP OF SOURCE CONCEPT IS CONTEXT DEPENDENT", t1, "447639009", "447637006"],
              [1, 2, "OTHERWISE TRUE", "ALWAYS " + t2, t2, "447561005", "447637006"]]; states["conditional"] += 1
    else:
        rs = [[1, 1, "TRUE", "MAP SOURCE CONCEPT CANNOT BE CLASSIFIED WITH AVAILABLE DATA", "", "447637006", "447638001"]]
        states["no_classification"] += 1
    for row in rs:
        rows += 1
        if row[4] == "": blank += 1
        else:
            targets.add(row[4])
            if row[4].endswith("?"): placeholder += 1
    m[str(cid)] = rs
tags = ["disorder"] * 40 + ["finding"] * 25 + ["procedure"] * 20 + ["event", "situation", "body structure", "substance", ""]
types, type_counts = {}, {}
typed = untyped = 0
for cid in ids:
    t = rng.choice(tags)
    types[str(cid)] = t
    if t: typed += 1; type_counts[t] = type_counts.get(t, 0) + 1
    else: untyped += 1
doc = {
    "schema": "snomed-icd10cm-map/2", "generated": "2026-01-01",
    "source": {k: "x" for k in ["name", "entry", "entry_sha256", "entry_bytes", "release_date", "description_entry",
                                "description_entry_sha256", "description_entry_bytes", "description_release_date"]},
    "policy": {"refset_id": "6011000124106", "excluded_refset_id": "447562003",
               "row_fields": ["mapGroup", "mapPriority", "mapRule", "mapAdvice", "mapTarget", "correlationId", "mapCategoryId"],
               "states": ["absent", "conditional", "direct", "multi_group", "no_classification"], "active_only": True,
               "description_type_id": "900000000000003001", "diagnosis_tag": "disorder"},
    "counts": {"source_rows": rows, "source_concepts": len(m), "distinct_targets": len(targets), "blank_target_rows": blank,
               "placeholder_target_rows": placeholder, "typed_concepts": typed, "untyped_concepts": untyped},
    "map": m, "ledger": {}, "types": types, "states": states, "type_counts": type_counts,
}
os.makedirs(a.out, exist_ok=True)
raw = json.dumps(doc, separators=(",", ":")).encode()
gz = gzip.compress(raw, 6)
open(os.path.join(a.out, "snomed_icd10cm_reference.json.gz"), "wb").write(gz)
json.dump({"artifact": {"name": "snomed_icd10cm_reference.json.gz", "sha256": hashlib.sha256(gz).hexdigest()}},
          open(os.path.join(a.out, "snomed_icd10cm_reference.manifest.json"), "w"))
print(f"{len(m)} mapped concepts, {len(types)} typed, {len(raw)/1e6:.1f} MB JSON, {len(gz)/1e6:.1f} MB gzip")
