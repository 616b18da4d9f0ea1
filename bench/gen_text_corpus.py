#!/usr/bin/env python3
"""Writes a synthetic corpus of text records (visit notes, problem lists, lab
lines) with ICD-10-CM codes and dates, for the throughput benchmark.

usage: gen_text_corpus.py OUT_DIR [--mb 100] [--files 1000] [--seed 1] [--dense]

--dense writes a code-dense corpus: a code, a dated diagnosis line or a
problem-list entry every few lines, as in a long problem-list export.
"""
import argparse
import os
import random

CODES = [
    ("E11.9", "type 2 diabetes mellitus"), ("I10", "essential hypertension"),
    ("F43.10", "post-traumatic stress disorder"), ("M54.16", "lumbar radiculopathy"),
    ("G47.33", "obstructive sleep apnea"), ("H93.13", "tinnitus, bilateral"),
    ("J45.20", "mild intermittent asthma"), ("K21.9", "gastro-esophageal reflux"),
    ("M25.561", "pain in right knee"), ("E78.5", "hyperlipidemia"),
    ("F32.9", "major depressive disorder"), ("S06.0X1A", "concussion"),
]
WORDS = ("patient reports improvement denies chest pain shortness of breath "
         "continue current medication follow up in clinic review labs vitals stable "
         "afebrile alert oriented no acute distress counseling provided").split()


def date(rng):
    y = rng.randint(2005, 2024)
    m, d = rng.randint(1, 12), rng.randint(1, 28)
    return rng.choice([f"{m:02d}/{d:02d}/{y}", f"{y}-{m:02d}-{d:02d}",
                       f"{['Jan','Feb','Mar','Apr','May','Jun','Jul','Aug','Sep','Oct','Nov','Dec'][m-1]} {d}, {y}"])


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def visit_note(rng):
    lines = ["VA Medical Center - Primary Care Progress Note",
             f"Patient: Veteran, Test   DOB: {date(rng)}   SSN: XXX-XX-{rng.randint(1000, 9999)}",
             f"Encounter date: {date(rng)}", ""]
    for _ in range(rng.randint(8, 20)):
        lines.append(sentence(rng, rng.randint(8, 18)))
    lines += ["", "Assessment and plan:"]
    for _ in range(rng.randint(2, 5)):
        code, name = rng.choice(CODES)
        lines.append(f"{code} {name}, seen {date(rng)}. {sentence(rng, 6)}")
    lines += ["", f"Electronically signed {date(rng)}", ""]
    return lines


def problem_list(rng):
    lines = ["ACTIVE PROBLEM LIST", f"Printed {date(rng)}", ""]
    for _ in range(rng.randint(5, 15)):
        code, name = rng.choice(CODES)
        lines.append(f"  {name.capitalize():<40} {code:<10} onset {date(rng)}  active")
    return lines + [""]


def lab_lines(rng):
    lines = [f"LABORATORY RESULTS  collected {date(rng)}"]
    for _ in range(rng.randint(10, 30)):
        lines.append(f"  {rng.choice(['HbA1c','LDL','Glucose','Creatinine','TSH'])}  "
                     f"{rng.uniform(0.5, 200):.1f}  ref {rng.randint(1, 99)}-{rng.randint(100, 300)}  "
                     f"acc {rng.randint(1000000, 9999999)}")
    return lines + [""]


NAMED = ["Chronic low back pain", "Post-traumatic stress disorder", "Tinnitus",
         "Obstructive sleep apnea", "Degenerative joint disease of the right knee",
         "Hypertension", "Major depressive disorder, recurrent", "Migraine headaches"]


def dense_note(rng):
    lines = ["PROBLEM LIST AND ENCOUNTER DIAGNOSES", f"Printed {date(rng)}", ""]
    for _ in range(rng.randint(10, 25)):
        code, name = rng.choice(CODES)
        kind = rng.randrange(4)
        if kind == 0:
            lines.append(f"{date(rng)}  {name.capitalize()} ({code})")
        elif kind == 1:
            lines.append(f"  {name.capitalize():<40} {code:<10} onset {date(rng)}  active")
        elif kind == 2:
            lines += ["Diagnoses:", f"1. {rng.choice(NAMED)}", f"2. {rng.choice(NAMED)}", ""]
        else:
            lines.append(f"Dx: {code} - {name} on {date(rng)}")
        lines.append(sentence(rng, rng.randint(6, 12)))
    return lines + [""]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--mb", type=float, default=100)
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--dense", action="store_true")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.out, exist_ok=True)
    per_file = int(a.mb * 1_000_000 / a.files)
    total = 0
    for i in range(a.files):
        parts, size = [], 0
        while size < per_file:
            kinds = [dense_note] if a.dense else [visit_note, visit_note, problem_list, lab_lines]
            block = rng.choice(kinds)(rng)
            text = "\n".join(block) + "\n"
            parts.append(text)
            size += len(text)
        with open(os.path.join(a.out, f"record_{i:05d}.txt"), "w", encoding="utf-8") as f:
            f.write("".join(parts))
        total += size
    print(f"wrote {a.files} files, {total / 1e6:.1f} MB, to {a.out}")


if __name__ == "__main__":
    main()
