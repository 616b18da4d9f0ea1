#!/usr/bin/env python3
"""Precision and recall of the named-diagnosis scan on the development documents.

    python3 bench/devset/score.py [--bin PATH] [--dev DIR] [--source NAME] [--verbose]

Runs icd_extract on the development documents of each source twice - as it
reads by default, and with --wide-headings - and compares the diagnoses it
reports without a code (the named diagnoses) with the hand-judged names:

  source     documents (under --dev, default ../shared/data/dev)   truth
  mtsamples  mtsamples/ (dictated transcriptions)                  truth.tsv
  aci        notes/aci_*   (visit notes of ambient scribes)        notes_truth.tsv
  syngp      notes/syngp_* (GP notes)                              notes_truth.tsv
  layer      notes/layer_* (H&P, discharge, radiology, pathology)  notes_truth.tsv
  va         va/ (Blue Button, VA CCD/C32, C62)                     va_truth.tsv
  bb-text    va/blue_button_*.txt, the Blue Button reports alone    va_truth.tsv
  bb-pdf     the same reports saved as PDF (../blue_button_pdf.py)  va_truth.tsv
  bb-pdf-col the same, each column of a line a text of its own      va_truth.tsv

The documents are not part of this repository; a source whose folder is
absent is skipped, and said so. A notes source is scored on the documents
that were judged (named in notes_truth.tsv or notes_no_names.txt). See
README.md.

The program is run from a temporary install folder (a copy of the binary, the
engine library beside it and a code list), with HOME set to a temporary folder
in which the terms of use are accepted first, so that nothing is written
beside the build or in the user's own data folder.

Standard library only. Exit status 0, or 1 when the program cannot be run.
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import blue_button_pdf  # noqa: E402  (bench/blue_button_pdf.py: the Blue Button reports as PDF)

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
MIN_SHARE = 0.6   # containment match: the shorter name has >= 60% of the longer's words

LIST_MARK = re.compile(r"^\s*(?:\(?\d{1,3}[.)]|\(?[a-z][.)]|[-*\u2022])\s+", re.I)


def normalise(name):
    """Case-folded, list mark removed, punctuation turned to spaces, spaces collapsed."""
    s = LIST_MARK.sub("", name.strip())
    s = s.casefold()
    s = re.sub(r"[^\w\s]|_", " ", s)
    return " ".join(s.split())


def contains(longer, shorter):
    return f" {shorter} " in f" {longer} "


def match(truth, found):
    """Pairs (truth index, found index); each name used at most once.

    Equal normalised names first; then containment (one name inside the other on
    word boundaries, the shorter having at least 60% of the longer's words),
    the pairs with the largest share first."""
    pairs, used_t, used_f = [], set(), set()
    for i, t in enumerate(truth):
        for j, f in enumerate(found):
            if j not in used_f and t == f:
                pairs.append((i, j))
                used_t.add(i)
                used_f.add(j)
                break
    cands = []
    for i, t in enumerate(truth):
        if i in used_t:
            continue
        for j, f in enumerate(found):
            if j in used_f or not t or not f:
                continue
            short, long_ = (t, f) if len(t.split()) <= len(f.split()) else (f, t)
            if contains(long_, short):
                share = len(short.split()) / len(long_.split())
                if share >= MIN_SHARE:
                    cands.append((-share, i, j))
    for _, i, j in sorted(cands):
        if i not in used_t and j not in used_f:
            pairs.append((i, j))
            used_t.add(i)
            used_f.add(j)
    return pairs


def read_truth(path):
    """doc -> names, from `doc<TAB>name` rows (a third column, the line, is for the reader)."""
    truth = {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        if header[:2] != ["doc", "name"]:
            sys.exit(f"{path}: the first line must be 'doc<TAB>name'")
        for n, line in enumerate(f, 2):
            line = line.rstrip("\n")
            if not line.strip():
                continue
            cols = line.split("\t")
            if len(cols) < 2 or not cols[1]:
                sys.exit(f"{path}:{n}: expected doc<TAB>name")
            truth.setdefault(cols[0], []).append(cols[1])
    return truth


def read_listed(path):
    """The documents named at the start of each line of a list (`doc<TAB>why`)."""
    if not os.path.isfile(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {line.split("\t")[0].strip() for line in f if line.strip() and not line.startswith("#")}


def install(binary, tmp):
    """A private copy of the program with its library and a code list beside it."""
    inst = os.path.join(tmp, "install")
    os.makedirs(inst)
    shutil.copy2(binary, os.path.join(inst, "icd_extract"))
    here = os.path.dirname(os.path.abspath(binary))
    for lib in glob.glob(os.path.join(here, "libicd_engine*.so*")):
        shutil.copy2(lib, inst)
    for codes in (os.path.join(here, "icd10_data.tsv"),
                  os.path.join(REPO, "..", "shared", "data", "icd10_data.tsv"),
                  os.path.join(REPO, "examples", "icd10_example.tsv")):
        if os.path.isfile(codes):
            shutil.copy2(codes, os.path.join(inst, "icd10_data.tsv"))
            break
    else:
        sys.exit("no code list found (icd10_data.tsv beside the program, ../shared/data, or examples/)")
    # The ICD-9-CM titles name coded problems a record gives without words.
    for titles in (os.path.join(here, "icd9cm_codes.tsv"), os.path.join(REPO, "..", "shared", "data", "icd9cm_codes.tsv")):
        if os.path.isfile(titles):
            shutil.copy2(titles, os.path.join(inst, "icd9cm_codes.tsv"))
            break
    return os.path.join(inst, "icd_extract")


def read_export(report):
    """Named findings per document from the export JSON beside the report."""
    base = os.path.splitext(report)[0]
    paths = sorted(glob.glob(base + "*.json"))
    if not paths:
        return None
    with open(paths[0], encoding="utf-8") as f:
        data = json.load(f)
    names = {s["id"]: os.path.basename(s.get("display_name") or "") for s in data.get("sources", [])}
    out = {}
    for e in data.get("entries", []):
        if e.get("code_raw") is None:      # no code: a diagnosis named in words
            doc = names.get(e.get("source_id"), "")
            out.setdefault(doc, []).append(e.get("wording") or "")
    return out


def read_report(report):
    """Fallback: named findings (CODE "-") from the plain-text report."""
    out, doc = {}, None
    row = re.compile(r"^\s+(?:line|page)\s+\S+\s+(\S+)\s+\S+\s+(.*\S)\s*$")
    with open(report, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line[0].isspace() and line.lower().endswith(".txt"):
                doc = os.path.basename(line.strip())
                continue
            m = row.match(line)
            if doc and m and m.group(1) == "-":
                out.setdefault(doc, []).append(m.group(2))
    return out


def read_export_all(report):
    """Every finding per document from the export: (code or None, wording, date text)."""
    base = os.path.splitext(report)[0]
    paths = sorted(glob.glob(base + "*.json"))
    if not paths:
        return {}
    with open(paths[0], encoding="utf-8") as f:
        data = json.load(f)
    names = {s["id"]: os.path.basename(s.get("display_name") or "") for s in data.get("sources", [])}
    out = {}
    for e in data.get("entries", []):
        date = (e.get("date") or {}).get("text") or ""
        out.setdefault(names.get(e.get("source_id"), ""), []).append((e.get("code_raw"), e.get("wording") or "", date))
    return out


# A name that is a layout token, an empty label or a rule-out, never a diagnosis.
NOT_A_NAME = re.compile(r"\|[A-Z]+\||^\s*axis\s+[ivx]+\s*:?\s*$|\br/o\b|\brule[- ]?out\b|\?", re.I)


def read_structured_truth(path):
    """doc -> [(code or None, name, date or None)] from `doc<TAB>code<TAB>name<TAB>date` rows."""
    truth = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            doc, code, name, date = line.rstrip("\n").split("\t")
            truth.setdefault(doc, []).append((None if code == "-" else code, name, None if date == "-" else date))
    return truth


def score_structured(truth, found, docs, verbose):
    """Rows of every kind: coded ones match by code, named ones by name. Also
    counts matched rows that carry the document's date, and rows that are no
    names at all (layout tokens, empty labels, rule-outs)."""
    n_truth = n_found = tp = dated = bad = 0
    lines = []
    for doc in docs:
        t_rows = truth.get(doc, [])
        f_rows = found.get(doc, [])
        n_truth += len(t_rows)
        n_found += len(f_rows)
        bad += sum(1 for code, name, _ in f_rows if code is None and NOT_A_NAME.search(name))
        used = set()
        misses = []
        for code, name, date in t_rows:
            hit = None
            for j, (f_code, f_name, f_date) in enumerate(f_rows):
                if j in used:
                    continue
                if code is not None and f_code == code:
                    hit = j
                elif code is None and f_code is None and match([normalise(name)], [normalise(f_name)]):
                    hit = j
                if hit is not None:
                    break
            if hit is None:
                misses.append(name)
                continue
            used.add(hit)
            tp += 1
            dated += bool(date) and f_rows[hit][2] == date
        if verbose and (misses or len(used) < len(f_rows)):
            lines.append(f"  {doc}")
            lines += [f"    miss  {m}" for m in misses]
            lines += [f"    false {f_rows[j][0] or '-'} {f_rows[j][1]}" for j in range(len(f_rows)) if j not in used]
    return (len(docs), n_truth, n_found, tp), dated, bad, lines


def run(program, home, docs, out_dir, extra):
    os.makedirs(out_dir)
    report = os.path.join(out_dir, "r.txt")
    cmd = [program, docs, "-o", report, "--export", "-q", "--no-ocr"] + extra
    env = dict(os.environ, HOME=home)
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return p, report


def score(truth, found, docs, verbose):
    n_truth = n_found = tp = 0
    lines = []
    for doc in docs:
        t_raw = truth.get(doc, [])
        f_raw = found.get(doc, [])
        # One entry per distinct normalised name in a document (a name repeated in
        # the document, e.g. the same pre- and postoperative diagnosis, counts once).
        t_names, t_seen = [], {}
        for name in t_raw:
            k = normalise(name)
            if k not in t_seen:
                t_seen[k] = name
                t_names.append(k)
        f_names, f_seen = [], {}
        for name in f_raw:
            k = normalise(name)
            if k and k not in f_seen:
                f_seen[k] = name
                f_names.append(k)
        pairs = match(t_names, f_names)
        n_truth += len(t_names)
        n_found += len(f_names)
        tp += len(pairs)
        if verbose:
            mt = {i for i, _ in pairs}
            mf = {j for _, j in pairs}
            misses = [t_seen[t] for i, t in enumerate(t_names) if i not in mt]
            extras = [f_seen[f] for j, f in enumerate(f_names) if j not in mf]
            if misses or extras:
                lines.append(f"  {doc}")
                lines += [f"    miss  {m}" for m in misses]
                lines += [f"    false {e}" for e in extras]
    return (len(docs), n_truth, n_found, tp), lines


def row(source, reading, counts):
    docs, n_truth, n_found, tp = counts
    precision = f"{tp / n_found:.3f}" if n_found else "-"
    recall = f"{tp / n_truth:.3f}" if n_truth else "-"
    return f"{source:<10} {reading:<8} {docs:>5} {n_truth:>6} {n_found:>6} {tp:>5} {precision:>9} {recall:>7}"


# name, folder under the development folder, truth, documents without a name,
# file-name prefix (None: every file of the folder is scored)
SOURCES = (
    ("mtsamples", "mtsamples", "truth.tsv", "no_sections.txt", None),
    ("aci", "notes", "notes_truth.tsv", "notes_no_names.txt", "aci_"),
    ("syngp", "notes", "notes_truth.tsv", "notes_no_names.txt", "syngp_"),
    ("layer", "notes", "notes_truth.tsv", "notes_no_names.txt", "layer_"),
)
READINGS = (("default", []), ("wide", ["--wide-headings"]))


def readable_copy(folder, tmp):
    """The folder itself, or, when it holds markdown notes (a type the program does
    not read), a copy in which each `X.md` is handed over as text, `X.md.txt`."""
    names = sorted(f for f in os.listdir(folder) if os.path.isfile(os.path.join(folder, f)))
    if not any(f.endswith(".md") for f in names):
        return folder
    copy = os.path.join(tmp, "as_text_" + os.path.basename(folder))
    if os.path.isdir(copy):
        return copy
    os.makedirs(copy)
    for f in names:
        shutil.copy2(os.path.join(folder, f), os.path.join(copy, f + ".txt" if f.endswith(".md") else f))
    print(f"note: the .md files of {folder} are read as text (the program does not read .md)", file=sys.stderr)
    return copy


def source_docs(folder, truth, no_names, prefix):
    files = sorted(f for f in os.listdir(folder) if os.path.isfile(os.path.join(folder, f)))
    if prefix is None:
        return files
    judged = set(truth) | no_names
    return [f for f in files if f.startswith(prefix) and f in judged]


def main():
    ap = argparse.ArgumentParser(description="Precision and recall of the named-diagnosis scan.")
    ap.add_argument("--bin", default=os.path.join(REPO, "build", "bin", "icd_extract"),
                    help="the icd_extract program (default: ../../build/bin/icd_extract from this script)")
    ap.add_argument("--dev", default=os.path.join(REPO, "..", "shared", "data", "dev"),
                    help="the development documents (default: ../shared/data/dev beside the repository)")
    ap.add_argument("--source", action="append", choices=[s[0] for s in SOURCES] + ["va"],
                    help="score only this source (repeatable)")
    ap.add_argument("--verbose", action="store_true", help="list misses and false positives per document")
    a = ap.parse_args()

    if not os.path.isfile(a.bin):
        print(f"no program at {a.bin}", file=sys.stderr)
        return 1
    dev = os.path.abspath(a.dev)
    wanted = [s for s in SOURCES if not a.source or s[0] in a.source]

    with tempfile.TemporaryDirectory(prefix="devset_") as tmp:
        program = install(a.bin, tmp)
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        p = subprocess.run([program, "--accept-terms"], input="I accept\n", env=dict(os.environ, HOME=home),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            print(f"accepting the terms failed (exit status {p.returncode}): {p.stderr.strip()}", file=sys.stderr)
            return 1

        runs = {}  # (folder, reading) -> named findings per document, or None when the option is missing

        def found_in(folder, reading, extra):
            key = (folder, reading)
            if key not in runs:
                out_dir = os.path.join(tmp, f"{os.path.basename(folder)}_{reading}")
                p, report = run(program, home, readable_copy(folder, tmp), out_dir, extra)
                if extra and p.returncode == 2 and "wide-headings" in (p.stderr + p.stdout):
                    runs[key] = None
                elif p.returncode != 0:
                    sys.exit(f"{reading} reading of {folder}: icd_extract failed (exit status {p.returncode}): "
                             f"{p.stderr.strip()}")
                else:
                    found = read_export(report)
                    if found is None:
                        print(f"{reading}: no export beside the report; reading the plain-text report",
                              file=sys.stderr)
                        found = read_report(report)
                    runs[key] = {d[:-4] if d.endswith(".md.txt") else d: v for d, v in found.items()}
            return runs[key]

        print(f"{'source':<10} {'reading':<8} {'docs':>5} {'truth':>6} {'found':>6} {'tp':>5} {'precision':>9} "
              f"{'recall':>7}")
        notes_total = {}
        details = []
        for name, sub, truth_file, no_names_file, prefix in wanted:
            folder = os.path.join(dev, sub)
            if not os.path.isdir(folder):
                print(f"{name:<10} skipped: {folder} not found")
                continue
            truth = read_truth(os.path.join(HERE, truth_file))
            docs = source_docs(folder, truth, read_listed(os.path.join(HERE, no_names_file)), prefix)
            if prefix is None:
                unknown = sorted(set(truth) - set(docs))
                if unknown:
                    print(f"warning: truth names documents that are not in {folder}: {', '.join(unknown)}",
                          file=sys.stderr)
            for reading, extra in READINGS:
                found = found_in(folder, reading, extra)
                if found is None:
                    print(f"{name:<10} {reading:<8} option not available in this build")
                    continue
                counts, lines = score(truth, found, docs, a.verbose)
                print(row(name, reading, counts))
                if prefix is not None:
                    total = notes_total.setdefault(reading, [0, 0, 0, 0])
                    for k in range(4):
                        total[k] += counts[k]
                if lines:
                    details.append(f"{name}, {reading} reading:")
                    details += lines
        for reading, total in notes_total.items():
            print(row("notes", reading, tuple(total)))

        # VA records: problem lists, pathology, admission and discharge
        # diagnoses of Blue Button reports and VA CCD/C32 documents, coded or not.
        va = os.path.join(dev, "va")
        if not a.source or "va" in a.source:
            if not os.path.isdir(va):
                print(f"{'va':<10} skipped: {va} not found")
            else:
                truth = read_structured_truth(os.path.join(HERE, "va_truth.tsv"))
                docs = sorted(f for f in os.listdir(va) if os.path.isfile(os.path.join(va, f)))
                for reading, extra in READINGS:
                    out_dir = os.path.join(tmp, f"va_{reading}")
                    p, report = run(program, home, va, out_dir, extra)
                    if p.returncode != 0:
                        sys.exit(f"{reading} reading of {va}: icd_extract failed: {p.stderr.strip()}")
                    found = read_export_all(report)
                    counts, dated, bad, lines = score_structured(truth, found, docs, a.verbose)
                    print(row("va", reading, counts) + f"   dated {dated}/{counts[3]}, not names {bad}")
                    if lines:
                        details.append(f"va, {reading} reading:")
                        details += lines
                    # The Blue Button reports alone, as text and saved as PDF.
                    bb = [d for d in docs if d.startswith("blue_button_") and d.endswith(".txt")]
                    if not bb:
                        continue
                    counts, dated, bad, _ = score_structured(truth, found, bb, False)
                    print(row("bb-text", reading, counts) + f"   dated {dated}/{counts[3]}, not names {bad}")
                    for label, columns in (("bb-pdf", False), ("bb-pdf-col", True)):
                        pdf_dir = os.path.join(tmp, label)
                        if not os.path.isdir(pdf_dir):
                            blue_button_pdf.write_all([os.path.join(va, d) for d in bb], pdf_dir, columns=columns)
                        p, report = run(program, home, pdf_dir, os.path.join(tmp, f"{label}_{reading}"), extra)
                        if p.returncode != 0:
                            sys.exit(f"{reading} reading of {pdf_dir}: icd_extract failed: {p.stderr.strip()}")
                        as_text = {d[:-4] + ".txt": v for d, v in read_export_all(report).items()}
                        counts, dated, bad, lines = score_structured(truth, as_text, bb, a.verbose)
                        print(row(label, reading, counts) + f"   dated {dated}/{counts[3]}, not names {bad}")
                        if lines:
                            details.append(f"{label}, {reading} reading:")
                            details += lines
        if a.verbose:
            for line in details:
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
