#!/usr/bin/env python3
"""Speed of the program, every row as a ratio measured side by side in one run.

Each row runs its contenders in turn, RUNS times round, and keeps each one's
best wall time and its largest peak memory; this machine's absolute timings
swing by a third from minute to minute, so only the ratios mean anything.

  python3 bench/speed.py [--runs 3] [--rows scans,text,dense,pdf,startup,html,snomed]
                         [--baseline COMMIT] [--mb 50]

Contenders: this build (build/bin), its --jobs 1 run, the baseline build (the
program as it stood at --baseline, built once under bench/out/baseline), and
`mutool draw -F txt` for the born-digital PDF. Needs mupdf-tools (mutool), the
full code list at ../shared/data/icd10_data.tsv, and a built tree (scripts/build).
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "bench", "out", "speed")
DATA = os.environ.get("ICD10_DATA", os.path.join(ROOT, "..", "shared", "data", "icd10_data.tsv"))
# The program before the parallel and start-up work; override with --baseline.
BASELINE = "46b1043"


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def install(folder, files):
    """A runnable copy of a program: its files, the code list, terms accepted."""
    os.makedirs(folder, exist_ok=True)
    for f in files:
        shutil.copy2(f, folder)
    shutil.copy2(DATA, os.path.join(folder, "icd10_data.tsv"))
    with open(os.path.join(folder, "icd_tool_accepted.txt"), "w") as f:
        f.write("Version:   3.2\n")
    return folder


def this_build():
    b = os.path.join(ROOT, "build", "bin")
    files = [os.path.join(b, f) for f in ("icd_extract", "libicd_engine.so", "libicd_ocr.so", "snomed_load")]
    missing = [f for f in files if not os.path.exists(f)]
    if missing:
        sys.exit(f"not built: {', '.join(missing)} (run scripts/build)")
    return install(os.path.join(OUT, "this"), files)


def baseline_build(commit):
    """The program at `commit`, built once in a worktree of its own."""
    base = os.path.join(ROOT, "bench", "out", "baseline")
    src, build = os.path.join(base, "src"), os.path.join(base, "build")
    stamp = os.path.join(base, "commit")
    if not (os.path.exists(stamp) and open(stamp).read().strip() == commit):
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        sh(["git", "-C", ROOT, "worktree", "prune"])
        sh(["git", "-C", ROOT, "worktree", "add", "--detach", "-f", src, commit], stdout=subprocess.DEVNULL)
        sh(["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
            "-DICD_BUILD_TESTS=OFF", "-DICD_BUILD_GUI=OFF"], stdout=subprocess.DEVNULL)
        sh(["cmake", "--build", build, "--target", "icd_extract", "snomed_load"], stdout=subprocess.DEVNULL)
        with open(stamp, "w") as f:
            f.write(commit + "\n")
    files = []
    for name in ("icd_extract", "snomed_load", "libicd_engine.so", "libicd_ocr.so"):
        for d, _, names in os.walk(build):
            if name in names and "CMakeFiles" not in d:
                files.append(os.path.join(d, name))
                break
    return install(os.path.join(OUT, "base"), files)


def run_once(cmd, env=None):
    """Wall seconds and peak memory (MiB) of one run."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    secs = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) not in (0,):
        sys.exit(f"failed ({os.waitstatus_to_exitcode(status)}): {' '.join(cmd)}")
    return secs, usage.ru_maxrss / 1024


def race(contenders, runs):
    """Best time and largest peak memory of each contender, run in turns."""
    best = {name: (1e9, 0.0) for name in contenders}
    for _ in range(runs):
        for name, cmd in contenders.items():
            s, mb = run_once(cmd)
            b, m = best[name]
            best[name] = (min(b, s), max(m, mb))
    return best


def show(title, best, ratios):
    print(f"\n{title}")
    for name, (s, mb) in best.items():
        print(f"  {name:<28} {s:8.3f} s   peak {mb:7.0f} MiB")
    for label, (fast, slow), target in ratios:
        r = best[slow][0] / best[fast][0]
        verdict = "" if target is None else ("  (target %.2fx: %s)" % (target, "met" if r >= target else "NOT met"))
        print(f"  {label:<44} {r:5.2f}x{verdict}")


def corpus(name, script, *args):
    """A generated corpus, made on first use."""
    path = os.path.join(OUT, name)
    if not os.path.isdir(path):
        sh([sys.executable, script, path, *args], stdout=subprocess.DEVNULL)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--rows", default="scans,text,dense,pdf,startup,html,snomed")
    ap.add_argument("--baseline", default=BASELINE)
    ap.add_argument("--mb", type=int, default=50, help="size of the plain text corpus")
    a = ap.parse_args()
    if not os.path.exists(DATA):
        sys.exit(f"the full code list is needed: {DATA} (or set ICD10_DATA)")
    if not shutil.which("mutool"):
        sys.exit("mutool is needed: apt-get install mupdf-tools")
    rows = a.rows.split(",")
    os.makedirs(OUT, exist_ok=True)
    new = this_build()
    old = baseline_build(a.baseline)
    prog, base = os.path.join(new, "icd_extract"), os.path.join(old, "icd_extract")
    report = os.path.join(OUT, "report.txt")
    gen = os.path.join(ROOT, "bench")
    print(f"this build against {a.baseline}; {os.cpu_count()} cores; best of {a.runs}")

    if "scans" in rows:
        clean = os.path.join(OUT, "clean9.pdf")
        if not os.path.exists(clean):
            sh([sys.executable, f"{gen}/gen_pdf.py", clean, "--pages", "9", "--codes", DATA, "--seed", "3"],
               stdout=subprocess.DEVNULL)
        scans = os.path.join(OUT, "scans")
        if not os.path.isdir(scans):
            sh([sys.executable, f"{gen}/gen_scans.py", clean, scans], stdout=subprocess.DEVNULL)
        folder = os.path.join(OUT, "scans_folder")
        if not os.path.isdir(folder):
            os.makedirs(folder)
            for f in os.listdir(scans):
                if f.endswith(".pdf"):
                    shutil.copy2(os.path.join(scans, f), folder)
        best = race({
            "folder, --jobs 1": [prog, folder, "-o", report, "-q", "--jobs", "1"],
            "folder, all cores": [prog, folder, "-o", report, "-q"],
            "one 9-page PDF, --jobs 1": [prog, os.path.join(scans, "all"), "-o", report, "-q", "--jobs", "1"],
            "one 9-page PDF, all cores": [prog, os.path.join(scans, "all"), "-o", report, "-q"],
        }, a.runs)
        show("nine one-page scanned PDFs (200 dpi), OCR", best, [
            ("folder: all cores / one worker", ("folder, all cores", "folder, --jobs 1"), 1.8),
            ("one PDF: all cores / one worker", ("one 9-page PDF, all cores", "one 9-page PDF, --jobs 1"), None),
        ])

    for row, title, gen_args in (
            ("text", f"text records, {a.mb} MB ({a.mb * 10} files)",
             [f"{gen}/gen_text_corpus.py", "--mb", str(a.mb), "--files", str(a.mb * 10)]),
            ("dense", "code-dense text records, 100 MB (200 files)",
             [f"{gen}/gen_text_corpus.py", "--mb", "100", "--files", "200", "--dense", "--seed", "4"])):
        if row not in rows:
            continue
        path = corpus(f"{row}_{a.mb if row == 'text' else 100}mb", *gen_args)
        best = race({
            "baseline": [base, path, "-o", report],
            "this, --jobs 1": [prog, path, "-o", report, "-q", "--jobs", "1"],
            "this, all cores": [prog, path, "-o", report, "-q"],
        }, a.runs)
        mb = sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path)) / 1e6
        show(f"{title}: {mb / best['this, all cores'][0]:.0f} MB/s on all cores", best, [
            ("one core: this / baseline", ("this, --jobs 1", "baseline"), 1.25),
            ("all cores / one core", ("this, all cores", "this, --jobs 1"), 1.8),
        ])

    if "pdf" in rows:
        born = os.path.join(OUT, "born1000.pdf")
        if not os.path.exists(born):
            sh([sys.executable, f"{gen}/gen_pdf.py", born, "--pages", "1000", "--codes", DATA],
               stdout=subprocess.DEVNULL)
        best = race({
            "mutool draw -F txt": ["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", born],
            "baseline": [base, born, "-o", report],
            "this, --jobs 1": [prog, born, "-o", report, "-q", "--jobs", "1"],
            "this, all cores": [prog, born, "-o", report, "-q"],
        }, a.runs)
        show("born-digital PDF, 1,000 text pages", best, [
            ("all cores against mutool", ("this, all cores", "mutool draw -F txt"), 1.5),
            ("all cores against baseline", ("this, all cores", "baseline"), None),
        ])

    if "startup" in rows:
        one = os.path.join(OUT, "one_kb")
        os.makedirs(one, exist_ok=True)
        with open(os.path.join(one, "note.txt"), "w") as f:
            f.write(("Visit 03/02/2021. Assessment: E11.9 type 2 diabetes mellitus, stable.\n" * 14)[:1024])
        best = race({
            "baseline": [base, one, "-o", report],
            "this": [prog, one, "-o", report, "-q"],
        }, a.runs * 5)
        show("start-up: a run over one 1 KB text file", best, [("this / baseline", ("this", "baseline"), 3.0)])

    if "html" in rows:
        html = corpus("html_5000", f"{gen}/gen_html_corpus.py")
        best = race({
            "baseline": [base, html, "-o", report],
            "this, --jobs 1": [prog, html, "-o", report, "-q", "--jobs", "1"],
            "this, all cores": [prog, html, "-o", report, "-q"],
        }, a.runs)
        mb = sum(os.path.getsize(os.path.join(html, f)) for f in os.listdir(html)) / 1e6
        show(f"HTML pages, 5,000 ({mb:.0f} MB): {mb / best['this, all cores'][0]:.0f} MB/s on all cores", best, [
            ("all cores / baseline", ("this, all cores", "baseline"), 3.0),
            ("one core / baseline", ("this, --jobs 1", "baseline"), None),
        ])

    if "snomed" in rows:
        snomed = corpus("snomed", f"{gen}/gen_snomed.py")
        best = race({
            "baseline": [os.path.join(old, "snomed_load"), snomed, "1"],
            "this": [os.path.join(new, "snomed_load"), snomed, "1"],
        }, a.runs)
        show("full-size SNOMED CT map (140,000 mapped, 500,000 typed): verify and load, in a process of its own",
             best, [("this / baseline", ("this", "baseline"), 2.0)])


if __name__ == "__main__":
    main()
