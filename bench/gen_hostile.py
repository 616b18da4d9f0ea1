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

# Round two, memory and time: an image whose header claims 40000 x 40000
# pixels in a few hundred bytes (JPEG 2000, decoded outside MuPDF's
# allocator), fifty million empty Word paragraphs, paragraphs nested deep,
# ordinary and code-dense text and HTML of 100 MB, HTML end tags that close
# nothing, one tag with 200,000 attributes and one attribute of 96 MB.
def jpx(width, height):
    siz = b"\xff\x51" + (41).to_bytes(2, "big") + b"\0\0" + b"".join(
        v.to_bytes(4, "big") for v in (width, height, 0, 0, width, height, 0, 0)) + b"\0\x01\x07\x01\x01"
    cod = b"\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01"
    qcd = b"\xff\x5c\x00\x04\x40\x40"
    sot = b"\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x01"
    return b"\xff\x4f" + siz + cod + qcd + sot + b"\xff\x93" + b"\0" * 16 + b"\xff\xd9"


d = folder("pdf_jpx")
img = jpx(40000, 40000)
content = b"q 612 0 0 792 0 0 cm /Im1 Do Q"
with open(os.path.join(d, "jpx.pdf"), "wb") as f:
    f.write(raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     b"/Resources << /XObject << /Im1 5 0 R >> >> >>",
                     b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
                     b"<< /Type /XObject /Subtype /Image /Width 40000 /Height 40000 /ColorSpace /DeviceGray "
                     b"/BitsPerComponent 8 /Filter /JPXDecode /Length %d >>\nstream\n" % len(img) + img +
                     b"\nendstream"]))

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def docx(name, body_parts):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        with z.open("word/document.xml", "w", force_zip64=True) as f:
            f.write(('<?xml version="1.0" encoding="UTF-8"?><w:document ' + W + '><w:body>').encode())
            for part, times in body_parts:
                chunk = part.encode() * 100_000
                for _ in range(times // 100_000):
                    f.write(chunk)
                f.write(part.encode() * (times % 100_000))
            f.write(b"</w:body></w:document>")


docx(os.path.join(folder("docx_paras"), "paras.docx"),
     [("<w:p><w:r><w:t>I10 hypertension</w:t></w:r></w:p>", 1), ("<w:p/>", 50_000_000)])
docx(os.path.join(folder("docx_nested"), "nested.docx"),
     [("<w:p><w:r><w:t>I10 hypertension</w:t></w:r></w:p>", 1), ("<w:p><w:r><w:t>x</w:t></w:r>", 100_000),
      ("</w:p>", 100_000)])

prose = "Patient seen today for follow up, doing well, no complaints, plan to continue.\n"
with open(os.path.join(folder("text_big"), "big.txt"), "w") as f:
    f.write(prose * (100_000_000 // len(prose)))
with open(os.path.join(folder("text_dense"), "dense.txt"), "w") as f:
    f.write("I10 E11.9 J45.909 M54.5 F43.10 G47.33 K21.9 N40.0\n" * (100_000_000 // 50))
with open(os.path.join(folder("html_big"), "big.html"), "w") as f:
    f.write("<html><body>" + ("<p>" + prose + "</p>") * (100_000_000 // (len(prose) + 7)) + "</body></html>")
with open(os.path.join(folder("html_stray"), "stray.html"), "w") as f:
    f.write("<html><body>I10 hypertension" + "<div></x>" * 1_000_000 + "</body></html>")
with open(os.path.join(folder("html_attrs"), "attrs.html"), "w") as f:
    f.write("<html><body>I10 hypertension<p " + " ".join("a%d=1" % i for i in range(200_000)) + ">x</p></body></html>")
with open(os.path.join(folder("html_attr_big"), "attr.html"), "w") as f:
    f.write('<html><body>I10 hypertension<p title="' + "v" * (96 << 20) + '">x</p></body></html>')
with open(os.path.join(folder("cda_display_big"), "display.xml"), "w") as f:
    f.write('<ClinicalDocument xmlns="urn:hl7-org:v3"><value code="Z99.89" codeSystem="2.16.840.1.113883.6.90" '
            'displayName="')
    for _ in range(520):
        f.write("w" * (1 << 20))
    f.write('"/></ClinicalDocument>')

# Round three. Clinical XML whose body is clinical XML, each level inside
# the parser's own limits: entities pad the inner document to 8 MB, so the
# next level may expand a hundred times that, and so on.
CDA_NS = 'xmlns="urn:hl7-org:v3"'


def xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def pad_entities(total):
    """A DTD's entity declarations and the references that expand to about `total` blanks."""
    decl = '<!ENTITY p0 "          ">'
    for i in range(1, 8):
        decl += "<!ENTITY p%d \"%s\">" % (i, ("&p%d;" % (i - 1)) * 10)
    refs, rest = "", total
    for i in range(7, -1, -1):
        size = 10 ** (i + 1)
        refs += ("&p%d;" % i) * (rest // size)
        rest %= size
    return decl, refs


def nested_cda(levels, pads):
    """A document `levels` deep; pads[k] blanks of entity expansion inside level k's body."""
    inner = ('<ClinicalDocument %s><component><section><title>Problem list</title><entry><observation>'
             '<value code="I10" codeSystem="2.16.840.1.113883.6.90" displayName="HTN"/></observation></entry>'
             '</section></component></ClinicalDocument>' % CDA_NS)
    for k in range(levels - 1, -1, -1):
        decl, refs = pad_entities(pads[k])
        # The padding goes inside the next document, between its elements.
        at = inner.index("<component>")
        body = xml_escape(inner[:at]) + refs + xml_escape(inner[at:])
        inner = ('<?xml version="1.0"?><!DOCTYPE ClinicalDocument [%s]><ClinicalDocument %s><component><nonXMLBody>'
                 '<text mediaType="text/xml">%s</text></nonXMLBody></component></ClinicalDocument>' % (decl, CDA_NS, body))
    return inner


with open(os.path.join(folder("cda_embedded"), "nested.xml"), "w") as f:
    f.write(nested_cda(2, [5_000_000, 450_000_000]))
with open(os.path.join(folder("cda_embedded_deep"), "nested.xml"), "w") as f:
    f.write(nested_cda(3, [5_000_000, 450_000_000, 45_000_000_000]))

# A 38 KB PDF of 200 pages sharing one content stream: a code, then a tree of
# forms each drawing the next twice, forty deep (a trillion drawings).
d = folder("pdf_shared")
pages, depth = 200, 40
font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
content = b"BT /F1 12 Tf 72 700 Td (Seen 01/02/2024: I10 hypertension) Tj ET /X0 Do"
first_form = 4 + pages  # objects: catalog, pages, content, pages..., forms..., font
font_num = first_form + depth
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"", b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"]
res = b"<< /Font << /F1 %d 0 R >> /XObject << /X0 %d 0 R >> >>" % (font_num, first_form)
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R /Resources %s >>" % res] * pages
objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (i + 4) for i in range(pages)) + b"] /Count %d >>" % pages
for k in range(depth):
    draw = b"/X Do /X Do" if k + 1 < depth else b"0 0 1 1 re f"
    inner = b"<< /XObject << /X %d 0 R >> >>" % (first_form + k + 1) if k + 1 < depth else b"<< >>"
    objs.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources %s /Length %d >>\nstream\n"
                % (inner, len(draw)) + draw + b"\nendstream")
objs.append(font)
with open(os.path.join(d, "shared.pdf"), "wb") as f:
    f.write(raw_pdf(objs))

# A Blue Button report of 101 problems whose lines are padded with 2,000
# blanks (400 KB): each line's pattern tried every blank.
pad = " " * 2000
bb = ("------------------ MY HEALTHEVET PERSONAL INFORMATION REPORT -------------------\n"
      "                    Produced by the VA Blue Button (v12.5)\n\n"
      "---------------------------- VA PROBLEM LIST ----------------------------\n\n")
for i in range(101):
    # A name whose parentheses hold no code, run over onto a line that is no field.
    bb += "Problem:  Disorder number %d%s(see note)\n" % (i, pad)
    bb += "of the list%sx\nDate/Time Entered:  11 Feb 2013 @ 1200\n\n" % pad
with open(os.path.join(folder("bb_padded"), "mhv.txt"), "w") as f:
    f.write(bb)

# Records that are no files: a link to an endless file the system makes up,
# a named pipe and a link to a device, each under a record's name.
d = folder("special_files")
for name, target in (("pagemap.txt", "/proc/self/pagemap"), ("zero.txt", "/dev/zero")):
    if not os.path.lexists(os.path.join(d, name)):
        os.symlink(target, os.path.join(d, name))
if not os.path.exists(os.path.join(d, "pipe.txt")):
    os.mkfifo(os.path.join(d, "pipe.txt"))
