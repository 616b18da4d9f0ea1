#!/usr/bin/env python3
"""Writes scanned-looking PDFs: each page of a source PDF rendered to gray
pixels by mutool (mupdf-tools) and wrapped as the only image of a page, with
no text layer, so the program must read it by OCR.

usage: gen_scans.py SOURCE.pdf OUT_DIR [--pages 9] [--dpi 200]
  OUT_DIR/scan_N.pdf, one page each, and OUT_DIR/all/scans.pdf with them all
"""
import argparse
import os
import subprocess
import tempfile
import zlib


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P5", "mutool wrote no binary gray map"
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def pdf(images, dpi):
    """A PDF with one page per (width, height, pixels) image, filling the page."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for w, h, px in images:
        pw, ph = w * 72.0 / dpi, h * 72.0 / dpi
        stream = zlib.compress(px)
        img = len(objs) + 1
        objs.append((f"<< /Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceGray "
                     f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(stream)} >>", stream))
        content = f"q {pw:.2f} 0 0 {ph:.2f} 0 0 cm /Im0 Do Q".encode()
        objs.append((f"<< /Length {len(content)} >>", content))
        page = len(objs) + 1
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {pw:.2f} {ph:.2f}] "
                    f"/Resources << /XObject << /Im0 {img} 0 R >> >> /Contents {img + 1} 0 R >>")
        kids.append(f"{page} 0 R")
    objs[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    out, offsets = bytearray(b"%PDF-1.4\n"), []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        if isinstance(o, tuple):
            out += f"{i} 0 obj\n{o[0]}\nstream\n".encode() + o[1] + b"\nendstream\nendobj\n"
        else:
            out += f"{i} 0 obj\n{o}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
    out += f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source")
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=9)
    ap.add_argument("--dpi", type=int, default=200)
    a = ap.parse_args()
    os.makedirs(os.path.join(a.out, "all"), exist_ok=True)
    images = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in range(1, a.pages + 1):
            pgm = os.path.join(tmp, "page.pgm")
            subprocess.run(["mutool", "draw", "-q", "-r", str(a.dpi), "-c", "gray", "-o", pgm, a.source, str(n)],
                           check=True, stderr=subprocess.DEVNULL)
            images.append(read_pgm(pgm))
    for n, img in enumerate(images, 1):
        with open(os.path.join(a.out, f"scan_{n}.pdf"), "wb") as f:
            f.write(pdf([img], a.dpi))
    with open(os.path.join(a.out, "all", "scans.pdf"), "wb") as f:
        f.write(pdf(images, a.dpi))
    print(f"wrote {len(images)} scanned pages at {a.dpi} dpi to {a.out}")


if __name__ == "__main__":
    main()
