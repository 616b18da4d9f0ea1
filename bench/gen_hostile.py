#!/usr/bin/env python3
"""Writes the hostile inputs of the hardening measurements, each in a folder
of its own beside a good record with one known code.

usage: gen_hostile.py OUT_DIR
"""
import gzip, hashlib, json, os, sys, zipfile, zlib

out = sys.argv[1]
GOOD = "Seen 01/02/2024: E11.9 diabetes\n"


def folder(name):
    d = os.path.join(out, name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "good.txt"), "w") as f:
        f.write(GOOD)
    return d


def raw_pdf(objects):
    data = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % off for off in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return data


d = folder("cda_nested")
n = 200_000
with open(os.path.join(d, "deep.xml"), "w") as f:
    f.write('<ClinicalDocument xmlns="urn:hl7-org:v3"><section><effectiveTime value="20240105"/>')
    f.write('<organizer><code code="I10" codeSystem="2.16.840.1.113883.6.90" displayName="HTN"/>' * n)
    f.write("</organizer>" * n + "</section></ClinicalDocument>")

d = folder("html_nested")
with open(os.path.join(d, "deep.html"), "w") as f:
    f.write("<html><body>" + "<div>" * 1_000_000 + "I10 hypertension</body></html>")

d = folder("pdf_pages")
pages = 100_000
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b""]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] * pages
objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (i + 3) for i in range(pages)) + b"] /Count %d >>" % pages
with open(os.path.join(d, "empty.pdf"), "wb") as f:
    f.write(raw_pdf(objs))

d = folder("pdf_huge_page")
img = b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"
content = b"q 14400 0 0 14400 0 0 cm /Im1 Do Q"
with open(os.path.join(d, "huge.pdf"), "wb") as f:
    f.write(raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R "
                     b"/Resources << /XObject << /Im1 5 0 R >> >> >>",
                     b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream", img]))

d = folder("docx_run")
doc = ('<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/'
       'wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>I10 hypertension ' + "x" * (256 << 20) +
       "</w:t></w:r></w:p></w:body></w:document>")
with zipfile.ZipFile(os.path.join(d, "run.docx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("word/document.xml", doc)
del doc

d = folder("text_line")
with open(os.path.join(d, "line.txt"), "w") as f:
    f.write("I10 hypertension " + "y" * (200 << 20) + "\n")

d = folder("snomed_bomb")
with open(os.path.join(d, "good.txt"), "a") as f:
    f.write("Hypertension / SNOMED CT 38341003 / Active\n")
refs = os.path.join(out, "snomed_bomb_refs")
os.makedirs(refs, exist_ok=True)
with open(os.path.join(refs, "snomed_icd10cm_reference.json.gz"), "wb") as f:
    f.write(gzip.compress(b" " * (256 << 20), 9))
with open(os.path.join(refs, "snomed_icd10cm_reference.manifest.json"), "w") as f:
    json.dump({"artifact": {"name": "snomed_icd10cm_reference.json.gz", "sha256": "0" * 64}}, f)

# Round two: text in UTF-16 without a mark (a Notepad "Unicode" file saved
# without one), text in a legacy code page, a clinical XML wording of 100 MB,
# and record text and a file name that would drive a terminal.
lines = "Progress note, follow up visit, nothing new today.\r\n" * 9999 + "Seen 01/02/2024: E11.9 diabetes\r\n"
d = folder("text_utf16")
with open(os.path.join(d, "notepad.txt"), "wb") as f:
    f.write((lines * 100).encode("utf-16-le"))  # about 100 MB
d = folder("text_latin1")
with open(os.path.join(d, "latin1.txt"), "wb") as f:
    f.write((lines.replace("follow up", "caf\u00e9 visit") * 100).encode("latin-1"))
d = folder("cda_display")
with open(os.path.join(d, "display.xml"), "w") as f:
    f.write('<ClinicalDocument xmlns="urn:hl7-org:v3"><value code="Z99.89" codeSystem="2.16.840.1.113883.6.90" '
            'displayName="' + "w" * (100 << 20) + '"/></ClinicalDocument>')
d = folder("escapes")
with open(os.path.join(d, "esc\x1b[2J\u202etxt.exe.txt"), "w") as f:
    f.write("Problem list:\n1. Hypertension \x1b]0;owned\x07 \u202eevil\n" * 200_000)

# One PDF page that shows ten million characters, from a 36 KB file: the
# allocator's handling of many small text allocations.
d = folder("pdf_text_page")
content = zlib.compress(b"BT /F1 1 Tf 10 700 Td " + (b"(" + b"x" * 1000 + b") Tj ") * 10_000 + b"ET", 9)
with open(os.path.join(d, "text.pdf"), "wb") as f:
    f.write(raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     b"/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
                     b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream"]))
