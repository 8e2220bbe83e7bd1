#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the pace of the built-in voice against espeak-ng's own reading.

Ten news sentences are spoken twice: by `parlume-tool say` (what speech output
plays for the text, through the translator and libespeak-ng) and by
`espeak-ng -v pt-br -w`. For each, the spoken span is the time from the first
to the last sample above a small threshold (silence at both ends left out).
Printed: both spans and their ratio, ours over espeak-ng's; the goal is at
most 1.10 for every sentence. The sentences have no punctuation and no
digits, so both readers say only the words.

    bench/speech_pace.py [--tool PATH] [--keep DIR]
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))

SENTENCES = [
    "O presidente anunciou hoje novas medidas para a economia",
    "O governo federal vai liberar mais recursos para a saúde pública",
    "A inflação do mês passado ficou abaixo do esperado pelo mercado",
    "Uma forte chuva atingiu a cidade de São Paulo na noite de ontem",
    "O Congresso aprovou a proposta que muda as regras da previdência",
    "Os estudantes voltaram às aulas depois de dois meses de férias",
    "A seleção brasileira venceu o jogo e garantiu a vaga na final",
    "Isso mostra que o desemprego continua alto em todo o país",
    "A polícia prendeu um suspeito de participar do assalto ao banco",
    "O ministro disse que a reforma tributária será votada ainda este ano",
]

THRESHOLD = 0.02  # of full scale


def spoken_span(path):
    """Seconds from the first to the last sample above the threshold."""
    with wave.open(path, "rb") as w:
        rate, width, channels, n = w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()
        data = w.readframes(n)
    if width == 2:
        samples = struct.unpack("<%dh" % (len(data) // 2), data)[::channels]
        limit = THRESHOLD * 32768
        loud = [i for i, s in enumerate(samples) if abs(s) > limit]
    else:
        samples = data[::channels]
        limit = THRESHOLD * 128
        loud = [i for i, s in enumerate(samples) if abs(s - 128) > limit]
    if not loud:
        return 0.0
    return (loud[-1] - loud[0] + 1) / rate


def run(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{' '.join(cmd[:2])} failed ({out.returncode}): {out.stderr.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(HERE, "..", "build", "bin", "parlume-tool"))
    parser.add_argument("--keep", help="write the recordings into this directory")
    args = parser.parse_args()

    directory = args.keep or tempfile.mkdtemp(prefix="speech-pace-")
    os.makedirs(directory, exist_ok=True)
    # The tool reads the user's KORALE.INI: give it an empty one, so the
    # defaults (speed 3, no pause between words) are what is measured.
    env_home = os.path.join(directory, "config")
    os.makedirs(os.path.join(env_home, "korale"), exist_ok=True)
    os.environ["XDG_CONFIG_HOME"] = env_home

    worst = 0.0
    print(f"{'ours s':>7} {'espeak s':>8} {'ratio':>6}  sentence")
    for i, sentence in enumerate(SENTENCES):
        ours = os.path.join(directory, f"ours{i}.wav")
        theirs = os.path.join(directory, f"espeak{i}.wav")
        run([args.tool, "say", sentence, ours])
        run(["espeak-ng", "-v", "pt-br", "-w", theirs, sentence])
        a, b = spoken_span(ours), spoken_span(theirs)
        ratio = a / b if b else float("inf")
        worst = max(worst, ratio)
        print(f"{a:7.2f} {b:8.2f} {ratio:6.2f}  {sentence}")
    print(f"worst ratio: {worst:.2f} (goal <= 1.10)")


if __name__ == "__main__":
    main()
