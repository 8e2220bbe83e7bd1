#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the built-in translator against espeak-ng's own pt-br reading.

A fixed sample of words from the Brazilian word list is read twice: by
`parlume-tool phonemes` (its second line, the phoneme input that the second
stage hands to espeak-ng) and by `espeak-ng -v pt-br -q -x`, each given many
words at once. Two shares are printed: words whose phonemes agree once stress
and syllable marks are removed, and words whose primary stress falls on the
same vowel, and, where espeak-ng stresses an e or an o, whether both make it
open or closed alike. --show prints the words that disagree, ours then
espeak-ng's.

With --news FILE the words are those of the file (bench/news_words.txt: common
words of news text, "#" lines left out), and the stress compared is the one
espeak-ng finally gives our phoneme input, read back with -x: what the
listener hears, including the stress espeak-ng adds where ours has none.

    bench/phonemes_vs_espeak.py [--count N] [--seed S] [--tool PATH]
                                [--words FILE] [--news FILE] [--show N]
"""

import argparse
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Stress (' , % =), syllable (-) and pause (_ |) marks, and two signs that
# espeak-ng writes without their being phonemes: ";" (it adds it to our input
# too, after an i before a vowel) and "#" (a mark at some word ends).
MARKS = re.compile(r"[',%=\-;#_|]")
VOWEL_SIGNS = set("aeiouAEIOUy&@")


def plain(phonemes):
    return MARKS.sub("", phonemes)


def stressed_nucleus(phonemes):
    """The index of the vowel group after the first primary stress mark; a
    word of one vowel group without a mark counts as stressed on it."""
    text = re.sub(r"[,%=\-;#_|]", "", phonemes)
    groups = 0
    in_vowel = False
    for c in text:
        if c == "'":
            return groups
        vowel = c in VOWEL_SIGNS or (c == "~" and in_vowel)
        if vowel and not in_vowel:
            groups += 1
        in_vowel = vowel
    return 0 if groups == 1 else None


def stressed_vowel(phonemes):
    """The first vowel sign after the primary stress mark, or None."""
    at = phonemes.find("'")
    if at < 0:
        return None
    for c in phonemes[at + 1:]:
        if c in VOWEL_SIGNS:
            return c
    return None


def ours_one(tool, text):
    out = subprocess.run([tool, "phonemes", text], capture_output=True, text=True)
    lines = out.stdout.splitlines()
    if out.returncode != 0 or len(lines) < 2:
        sys.exit(f"parlume-tool failed on {text!r}: {out.stderr.strip()}")
    return lines[1]


def ours(tool, words, batch=200):
    """Our phoneme input for each word; words go to the tool in batches, and
    a batch whose words do not come back one for one is read word by word."""
    result = []
    for i in range(0, len(words), batch):
        part = words[i:i + batch]
        line = ours_one(tool, " ".join(part)).split(" ")
        if len(line) != len(part):
            line = [ours_one(tool, w) for w in part]
        result += line
    return ["".join(re.findall(r"\[\[(.*?)\]\]", item)) for item in result]


def theirs(words):
    """espeak-ng's reading of each word: one word a sentence, one line each."""
    text = "".join(w + ".\n" for w in words)
    out = subprocess.run(["espeak-ng", "-v", "pt-br", "-q", "-x", "--stdin"], input=text,
                         capture_output=True, text=True)
    lines = out.stdout.splitlines()
    if len(lines) != len(words):
        lines = [subprocess.run(["espeak-ng", "-v", "pt-br", "-q", "-x", w], capture_output=True,
                                text=True).stdout.strip() for w in words]
    return [line.strip() for line in lines]


def heard(inputs):
    """espeak-ng's reading (-x) of our phoneme input, one word a line."""
    text = "".join(f"[[{i}]].\n" for i in inputs)
    out = subprocess.run(["espeak-ng", "-v", "pt-br", "-q", "-x", "--stdin"], input=text,
                         capture_output=True, text=True)
    lines = out.stdout.splitlines()
    if len(lines) != len(inputs):
        lines = [subprocess.run(["espeak-ng", "-v", "pt-br", "-q", "-x", f"[[{i}]]"], capture_output=True,
                                text=True).stdout.strip() for i in inputs]
    return [line.strip() for line in lines]


def read_news(path):
    words = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                words += [w for w in line.split() if w not in words]
    return words


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tool", default=os.path.join(HERE, "..", "build", "bin", "parlume-tool"))
    parser.add_argument("--words", default="/usr/share/dict/brazilian")
    parser.add_argument("--news", help="compare the stress heard for the words of this file")
    parser.add_argument("--show", type=int, default=0, help="print this many disagreements")
    args = parser.parse_args()

    if args.news:
        sample = read_news(args.news)
        results = zip(sample, heard(ours(args.tool, sample)), theirs(sample))
    else:
        # Words of letters only: one word of the list is one word for both readers.
        with open(args.words, encoding="utf-8") as f:
            words = sorted({w.strip() for w in f if w.strip().isalpha()})
        sample = random.Random(args.seed).sample(words, min(args.count, len(words)))
        results = zip(sample, ours(args.tool, sample), theirs(sample))

    same = same_stress = 0
    e_o = same_e_o = 0
    shown = 0
    for word, a, b in results:
        agree = plain(a) == plain(b)
        stress = stressed_nucleus(a) == stressed_nucleus(b) and stressed_nucleus(b) is not None
        same += agree
        same_stress += stress
        # Open or closed: a stressed e or o heard as espeak-ng says it.
        quality = True
        if stress and stressed_vowel(b) in ("e", "E", "o", "O"):
            e_o += 1
            quality = stressed_vowel(a) == stressed_vowel(b)
            same_e_o += quality
        if (not (stress and quality) if args.news else not agree) and shown < args.show:
            flag = "" if stress else "\tSTRESS"
            flag += "" if quality else "\tOPEN/CLOSED"
            print(f"{word}\t{a}\t{b}{flag}")
            shown += 1
    n = len(sample)
    print(f"words: {n}")
    print(f"phonemes agree: {same} ({100.0 * same / n:.1f}%)")
    print(f"same stressed vowel: {same_stress} ({100.0 * same_stress / n:.1f}%)")
    if e_o:
        print(f"same open or closed stressed e and o: {same_e_o} of {e_o} ({100.0 * same_e_o / e_o:.1f}%)")


if __name__ == "__main__":
    main()
