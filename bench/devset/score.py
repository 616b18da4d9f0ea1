#!/usr/bin/env python3
"""Precision and recall of the named-diagnosis scan on the development set.

    python3 bench/devset/score.py [--bin PATH] [--docs DIR] [--truth FILE] [--verbose]

Runs icd_extract on the documents twice - as it reads by default, and with
--wide-headings - and compares the diagnoses it reports without a code (the
named diagnoses) with the hand-judged names in truth.tsv. See README.md.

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
    truth = {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        if header[:2] != ["doc", "name"]:
            sys.exit(f"{path}: the first line must be 'doc<TAB>name'")
        for n, line in enumerate(f, 2):
            line = line.rstrip("\n")
            if not line.strip():
                continue
            doc, _, name = line.partition("\t")
            if not name:
                sys.exit(f"{path}:{n}: expected doc<TAB>name")
            truth.setdefault(doc, []).append(name)
    return truth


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


def run(program, home, docs, out_dir, extra):
    os.makedirs(out_dir)
    report = os.path.join(out_dir, "r.txt")
    cmd = [program, docs, "-o", report, "--export", "-q", "--no-ocr"] + extra
    env = dict(os.environ, HOME=home)
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return p, report


def score(label, truth, found, docs, verbose):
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
    precision = tp / n_found if n_found else 0.0
    recall = tp / n_truth if n_truth else 0.0
    print(f"{label}")
    print(f"  documents        {len(docs)}")
    print(f"  truth names      {n_truth}")
    print(f"  found names      {n_found}")
    print(f"  true positives   {tp}")
    print(f"  precision        {precision:.3f}")
    print(f"  recall           {recall:.3f}")
    if verbose:
        print("  misses and false positives by document:" if lines else "  no misses, no false positives")
        for line in lines:
            print(line)
    return precision, recall


def main():
    ap = argparse.ArgumentParser(description="Precision and recall of the named-diagnosis scan.")
    ap.add_argument("--bin", default=os.path.join(REPO, "build", "bin", "icd_extract"),
                    help="the icd_extract program (default: ../../build/bin/icd_extract from this script)")
    ap.add_argument("--docs", default=os.path.join(HERE, "docs"))
    ap.add_argument("--truth", default=os.path.join(HERE, "truth.tsv"))
    ap.add_argument("--verbose", action="store_true", help="list misses and false positives per document")
    a = ap.parse_args()

    if not os.path.isfile(a.bin):
        print(f"no program at {a.bin}", file=sys.stderr)
        return 1
    docs_dir = os.path.abspath(a.docs)
    docs = sorted(f for f in os.listdir(docs_dir) if os.path.isfile(os.path.join(docs_dir, f)))
    truth = read_truth(a.truth)
    unknown = sorted(set(truth) - set(docs))
    if unknown:
        print(f"warning: truth names documents that are not in {docs_dir}: {', '.join(unknown)}", file=sys.stderr)

    with tempfile.TemporaryDirectory(prefix="devset_") as tmp:
        program = install(a.bin, tmp)
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        p = subprocess.run([program, "--accept-terms"], input="I accept\n", env=dict(os.environ, HOME=home),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            print(f"accepting the terms failed (exit status {p.returncode}): {p.stderr.strip()}", file=sys.stderr)
            return 1

        for label, extra in (("default reading", []), ("wide headings (--wide-headings)", ["--wide-headings"])):
            out_dir = os.path.join(tmp, "wide" if extra else "default")
            p, report = run(program, home, docs_dir, out_dir, extra)
            if extra and p.returncode == 2 and "wide-headings" in (p.stderr + p.stdout):
                print("wide headings: option not available in this build")
                continue
            if p.returncode != 0:
                print(f"{label}: icd_extract failed (exit status {p.returncode}): {p.stderr.strip()}", file=sys.stderr)
                return 1
            found = read_export(report)
            if found is None:
                print(f"{label}: no export beside the report; reading the plain-text report", file=sys.stderr)
                found = read_report(report)
            stray = sorted(set(found) - set(docs))
            if stray:
                print(f"warning: findings for unknown documents: {', '.join(stray)}", file=sys.stderr)
            score(label, truth, found, docs, a.verbose)
    return 0


if __name__ == "__main__":
    sys.exit(main())
