#!/usr/bin/env python3
"""Re-create the documents of the development set from the mtsamples.com crawl.

The source is the Scrapy page cache committed in the public repository
terrah27/spider_mtsamples.com (commit 7794f006f0a38e1747596a07f9b55987d6add8fd),
a crawl of mtsamples.com made in October 2018. Get it with

    git clone https://github.com/terrah27/spider_mtsamples.com spider
    git -C spider checkout 7794f006f0a38e1747596a07f9b55987d6add8fd

and run

    python3 bench/devset/pick.py spider --out ../shared/data/dev/mtsamples

The documents are not kept in this repository; the scorer reads them from
../shared/data/dev/mtsamples (beside the repository).

The draw (see README.md): every sample page of the crawl is one transcription,
filed under each sample type (the site's medical field, e.g. "Cardiovascular /
Pulmonary") in which the site lists it. For each sample type, in alphabetical
order of its name, the type's samples (sorted by sample number) are shuffled
with random.Random(SEED + index of the type) and the first PER samples are taken
that were not already taken under an earlier type and whose text is at most
30 KB.

Standard library only.
"""
import argparse
import ast
import gzip
import html
import os
import random
import re
import sys
import urllib.parse

SEED = 20261215
PER = 3
MAX_BYTES = 30 * 1024


def decode(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:  # about 2% of the pages are Windows-1252
        return raw.decode("cp1252", errors="replace")


def page_text(page):
    """The transcription of a sample page as plain text, in the page's layout."""
    i = page.find("(Medical Transcription Sample Report)<br>")
    j = page.find("<hr>", i)
    e = page.find("<B>Keywords: </B>", j)
    if i < 0 or j < 0 or e < 0:
        return None
    seg = page[j + 4:e]
    seg = re.sub(r"<!--.*?-->", "", seg, flags=re.S)                          # comments
    seg = re.sub(r"<(script|ins|style)\b.*?</\1\s*>", "", seg, flags=re.S | re.I)  # ads
    seg = re.sub(r"[ \t\r]*\n\s*", " ", seg)   # line breaks of the HTML source are not shown
    seg = re.sub(r"<br\s*/?>", "\n", seg, flags=re.I)
    seg = re.sub(r"</?div\b[^>]*>", "\n", seg, flags=re.I)
    seg = re.sub(r"<[^>]+>", "", seg)          # <b> of the headings
    seg = html.unescape(seg).replace("\xa0", " ")
    out = []
    for line in seg.split("\n"):
        line = line.strip()
        if not line and (not out or not out[-1]):
            continue
        out.append(line)
    while out and not out[-1]:
        out.pop()
    return "\n".join(out) + "\n"


def slug(stype):
    return re.sub(r"[^a-z0-9]+", "_", stype.lower()).strip("_")


def read_crawl(root):
    cache = os.path.join(root, ".scrapy", "httpcache", "mt")
    if not os.path.isdir(cache):
        sys.exit(f"no Scrapy cache at {cache}")
    samples = {}   # sample number -> {"name": ..., "pages": {sample type: (url, cache folder)}}
    for d1 in sorted(os.listdir(cache)):
        for key in sorted(os.listdir(os.path.join(cache, d1))):
            base = os.path.join(cache, d1, key)
            try:
                with open(os.path.join(base, "meta"), encoding="utf-8") as f:
                    meta = ast.literal_eval(f.read())
            except (OSError, ValueError, SyntaxError):
                continue
            url = meta.get("url", "")
            if "sample.asp" not in url.lower() or meta.get("status") != 200:
                continue
            q = {k.lower(): v[0] for k, v in urllib.parse.parse_qs(urllib.parse.urlsplit(url).query).items()}
            if "type" not in q or "sample" not in q:
                continue
            number, _, name = q["sample"].partition("-")
            stype = q["type"].partition("-")[2].strip()
            s = samples.setdefault(number, {"name": name.strip(), "pages": {}})
            s["pages"][stype] = (url, base)
    return samples


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("crawl", help="a checkout of terrah27/spider_mtsamples.com")
    ap.add_argument("--out", required=True, help="the folder to write the documents to, e.g. ../shared/data/dev/mtsamples")
    ap.add_argument("--seed", type=int, default=SEED)
    ap.add_argument("--per", type=int, default=PER, help="documents drawn per sample type")
    ap.add_argument("--manifest", default=None, help="TSV of the draw (default: picked.tsv beside this script)")
    a = ap.parse_args()

    samples = read_crawl(a.crawl)
    by_type = {}
    for number, s in samples.items():
        for stype in s["pages"]:
            by_type.setdefault(stype, []).append(number)

    taken, rows, skipped = set(), [], 0
    for index, stype in enumerate(sorted(by_type, key=str.lower)):
        pool = sorted(by_type[stype], key=int)
        random.Random(a.seed + index).shuffle(pool)
        got = 0
        for number in pool:
            if got == a.per:
                break
            if number in taken:
                continue
            url, base = samples[number]["pages"][stype]
            with gzip.open(os.path.join(base, "response_body")) as f:
                page = decode(f.read())
            text = page_text(page)
            m = re.search(r"Sample Name:\s*</b>(.*?)</H1>", page, flags=re.S | re.I)
            name = " ".join(html.unescape(m.group(1)).split()) if m else samples[number]["name"]
            if not text or len(text.encode("utf-8")) > MAX_BYTES:
                skipped += 1
                continue
            taken.add(number)
            got += 1
            rows.append((stype, number, name, url, os.path.basename(base), text))

    os.makedirs(a.out, exist_ok=True)
    manifest = a.manifest or os.path.join(os.path.dirname(os.path.abspath(__file__)), "picked.tsv")
    with open(manifest, "w", encoding="utf-8", newline="\n") as m:
        m.write("doc\tsample_type\tsample\tsample_name\turl\tcache_key\n")
        for n, (stype, number, name, url, key, text) in enumerate(rows, 1):
            doc = f"{n:04d}_{slug(stype)}.txt"
            with open(os.path.join(a.out, doc), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
            m.write(f"{doc}\t{stype}\t{number}\t{name}\t{url}\t{key}\n")
    print(f"{len(rows)} documents from {len(by_type)} sample types written to {a.out}; draw in {manifest}; "
          f"{skipped} drawn page(s) passed over for being over 30 KB")


if __name__ == "__main__":
    main()
