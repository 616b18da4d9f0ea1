#!/usr/bin/env python3
"""Writes a corpus of HTML pages shaped like saved transcription web pages:
a site header with navigation, scripts and styles, then one dictated report
with bold headings and <br> line breaks, then a footer. About 17 KB a page.

usage: gen_html_corpus.py OUT_DIR [--pages 5000] [--seed 1]
"""
import argparse
import os
import random

HEADINGS = ["CHIEF COMPLAINT", "HISTORY OF PRESENT ILLNESS", "PAST MEDICAL HISTORY", "MEDICATIONS",
            "ALLERGIES", "SOCIAL HISTORY", "REVIEW OF SYSTEMS", "PHYSICAL EXAMINATION", "LABORATORY DATA"]
DIAGNOSES = ["Hypertension", "Type 2 diabetes mellitus", "Chronic obstructive pulmonary disease",
             "Degenerative disc disease, lumbar spine", "Post-traumatic stress disorder", "Atrial fibrillation",
             "Obstructive sleep apnea", "Gastroesophageal reflux disease", "Osteoarthritis of the right knee"]
CODES = ["I10", "E11.9", "J44.9", "M51.36", "F43.10", "I48.91", "G47.33", "K21.9", "M17.11"]
WORDS = ("the patient was seen today for follow up and reports that the pain is better with the current "
         "regimen there is no fever chills nausea or vomiting she denies chest pain or shortness of breath "
         "on examination the abdomen is soft and nontender lungs are clear to auscultation bilaterally").split()


def sentence(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 22))).capitalize() + "."


def page(rng, i):
    nav = "".join(f'<li class="nav-item"><a href="/site/sample-{k}.htm" title="Sample type {k}">Sample type {k}</a></li>\n'
                  for k in range(40))
    script = "<script type=\"text/javascript\">\n" + "".join(
        f"var slot{k} = googletag.defineSlot('/1234/mt_{k}', [728, 90], 'div-gpt-ad-{k}').addService(pubads);\n"
        for k in range(30)) + "</script>\n"
    style = "<style>\n" + "".join(f".c{k} {{ margin: {k}px; padding: 2px; font-family: Arial; }}\n"
                                  for k in range(40)) + "</style>\n"
    body = []
    for h in rng.sample(HEADINGS, 6):
        body.append(f"<b>{h}:</b>  " + " ".join(sentence(rng) for _ in range(rng.randint(2, 6))) + "<br /><br />")
    dx = rng.sample(range(len(DIAGNOSES)), 3)
    body.append("<b>IMPRESSION:</b><br />" + "<br />".join(
        f"{n + 1}.  {DIAGNOSES[d]}" + (f" ({CODES[d]})" if rng.random() < 0.5 else "") for n, d in enumerate(dx))
        + "<br /><br />")
    body.append("<b>PLAN:</b>  " + sentence(rng) + " " + sentence(rng) + "<br />")
    foot = "".join(f'<a href="/site/keyword-{k}.htm">keyword {k}</a>, ' for k in range(60))
    return f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sample report {i}</title>
{style}{script}</head>
<body><div id="header"><ul class="nav">{nav}</ul></div>
<div id="content"><table class="main"><tr><td class="left"><h1>Sample report {i}</h1>
<div class="hilightBold"><b>Sample Type / Medical Specialty:</b> General Medicine<br />
<b>Description:</b> {sentence(rng)}<br /></div>
<div class="transcription"><hr />{"".join(body)}</div>
</td><td class="right"><div class="ad" id="div-gpt-ad-1"></div></td></tr></table></div>
<div id="footer"><p>Keywords: {foot}</p><p>Copyright sample site. For reference purpose only.</p></div>
</body></html>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.out, exist_ok=True)
    total = 0
    for i in range(a.pages):
        text = page(rng, i)
        with open(os.path.join(a.out, f"sample_{i:05d}.html"), "w", encoding="utf-8") as f:
            f.write(text)
        total += len(text.encode())
    print(f"wrote {a.pages} pages, {total / 1e6:.1f} MB, to {a.out}")


if __name__ == "__main__":
    main()
