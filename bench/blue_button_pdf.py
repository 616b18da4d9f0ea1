#!/usr/bin/env python3
"""Writes each VA Blue Button text report as the PDF a veteran would download:
the report's lines in Courier, a running header (the report's title and the
veteran's name) and footer ("Page N of M") on every page, entries and sections
broken wherever a page ends. Blank lines are spacing, not text, as in any PDF.
With --columns, what follows a run of two spaces or more on a line (a field's
value, a table's next column) is a text of its own, drawn where it stood, as a
report generator that lays out columns draws it.

    python3 bench/blue_button_pdf.py [--dev DIR] [--out DIR] [--lines N] [--columns]

Reads DIR/va/blue_button_*.txt (default ../shared/data/dev) and writes
OUT/blue_button_*.pdf (default bench/out/blue_button_pdf/, never committed).
Standard library only.
"""
import argparse
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, ".."))
FONT_SIZE = 7.5
LEADING = 9.5
WIDTH, HEIGHT = 612, 792


def esc(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def pdf(pages):
    """A PDF of pages, each a list of (x, y, text) in Courier."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"}
    kids, n = [], 4
    for items in pages:
        body = "".join(f"BT /F1 {FONT_SIZE} Tf {x:.1f} {y:.1f} Td ({esc(t)}) Tj ET\n" for x, y, t in items)
        data = body.encode("cp1252", "replace")
        objs[n] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        objs[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents %d 0 R >>" % (WIDTH, HEIGHT, n))
        kids.append(n + 1)
        n += 2
    objs[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{k} 0 R" for k in kids).encode(), len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for k in sorted(objs):
        offsets[k] = len(out)
        out += b"%d 0 obj\n" % k + objs[k] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (max(objs) + 1)
    for k in range(1, max(objs) + 1):
        out += b"%010d 00000 n \n" % offsets[k]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (max(objs) + 1, xref)
    return bytes(out)


def runs(x, y, line, columns):
    """The line as one text, or with --columns as one text per column."""
    if not columns:
        return [(x, y, line.rstrip())]
    out = []
    for m in re.finditer(r"\S+(?: \S+)*", line):
        out.append((x + m.start() * FONT_SIZE * 0.6, y, m.group(0)))
    return out


def report_pages(lines, per_page, columns=False):
    name = next((m.group(1).strip() for m in (re.match(r"\s*Name:\s*(.*?)(?:\s{2,}|$)", l) for l in lines) if m),
                "")
    chunks = [lines[i:i + per_page] for i in range(0, len(lines), per_page)] or [[]]
    pages = []
    for p, chunk in enumerate(chunks, 1):
        items = [(40, HEIGHT - 30, "My HealtheVet Blue Button Report"),
                 (360, HEIGHT - 30, name)]
        y = HEIGHT - 55
        for line in chunk:
            if line.strip():
                items += runs(40, y, line, columns)
            y -= LEADING
        items.append((40, 30, "Printed from My HealtheVet - CONFIDENTIAL"))
        items.append((480, 30, f"Page {p} of {len(chunks)}"))
        pages.append(items)
    return pages


def write_all(texts, out_dir, per_page=72, columns=False):
    """Each text report as OUT_DIR/<name>.pdf; (path, pages) of each."""
    os.makedirs(out_dir, exist_ok=True)
    done = []
    for path in texts:
        with open(path, encoding="cp1252", errors="replace", newline="") as f:
            lines = re.split(r"\r\n|\r|\n", f.read())
        out = os.path.join(out_dir, os.path.basename(path)[:-4] + ".pdf")
        pages = report_pages(lines, per_page, columns)
        with open(out, "wb") as f:
            f.write(pdf(pages))
        done.append((out, len(pages)))
    return done


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dev", default=os.path.join(REPO, "..", "shared", "data", "dev"))
    ap.add_argument("--out", default=os.path.join(REPO, "bench", "out", "blue_button_pdf"))
    ap.add_argument("--lines", type=int, default=72, help="report lines per page")
    ap.add_argument("--columns", action="store_true", help="each column of a line a text of its own")
    a = ap.parse_args()
    texts = sorted(glob.glob(os.path.join(a.dev, "va", "blue_button_*.txt")))
    if not texts:
        print(f"skipped: no Blue Button reports under {os.path.join(a.dev, 'va')}", file=sys.stderr)
        return 0
    for out, pages in write_all(texts, a.out, a.lines, a.columns):
        print(f"{out}: {pages} pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
