#!/usr/bin/env python3
"""Writes a born-digital PDF of synthetic visit notes (Helvetica text, one
note per page) and, with --codes-out, the ICD-10 codes printed on each page.

usage: gen_pdf.py OUT.pdf --pages N [--codes FILE.tsv] [--codes-out FILE] [--seed 1]
"""
import argparse
import random
import zlib

WORDS = ("patient reports improvement denies chest pain shortness of breath continue current "
         "medication follow up in clinic review labs vitals stable afebrile alert oriented no "
         "acute distress counseling provided").split()


def esc(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def load_codes(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            code, _, desc = line.rstrip("\n").partition("\t")
            if len(code) >= 4 and code[0] != "U" and len(desc) < 70 and desc.isascii():
                out.append((code[:3] + "." + code[3:], desc))
    return out


def page_lines(rng, codes, printed):
    m, d, y = rng.randint(1, 12), rng.randint(1, 28), rng.randint(2010, 2024)
    lines = ["VA Medical Center - Primary Care Progress Note", f"Encounter date: {m:02d}/{d:02d}/{y}", ""]
    for _ in range(rng.randint(10, 18)):
        lines.append(" ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 12))).capitalize() + ".")
    lines += ["", "Assessment and plan:"]
    for _ in range(rng.randint(3, 5)):
        code, desc = rng.choice(codes)
        printed.append(code)
        lines.append(f"{code} {desc}")
    lines += ["", f"Electronically signed {m:02d}/{d:02d}/{y}"]
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=1000)
    ap.add_argument("--codes", default="../shared/data/icd10_data.tsv")
    ap.add_argument("--codes-out")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    codes = load_codes(a.codes)
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
    kids, printed_all = [], []
    n = 4
    for p in range(a.pages):
        printed = []
        lines = page_lines(rng, codes, printed)
        printed_all.append(printed)
        y = 740
        ops = []
        for line in lines:
            ops.append(f"BT /F1 10 Tf 50 {y} Td ({esc(line)}) Tj ET")
            y -= 14
        content = zlib.compress("\n".join(ops).encode("latin-1"))
        objs[n] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream"
        objs[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % n)
        kids.append(n + 1)
        n += 2
    objs[2] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids)
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    xref = len(out)
    count = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for num in range(1, count):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(a.out, "wb") as f:
        f.write(out)
    if a.codes_out:
        with open(a.codes_out, "w") as f:
            for i, printed in enumerate(printed_all):
                f.write(f"p{i + 1}\t{' '.join(printed)}\n")
    print(f"wrote {a.pages} pages to {a.out}")


if __name__ == "__main__":
    main()
