#!/usr/bin/env python3
"""Makes the example input data files of dolva from cells chosen for them.

For every example the script enumerates the reflections hkl of the cell,
drops the systematic absences of the space group named, merges lines that a
diffractometer would not resolve, computes their positions for Cu Ka1
(1.5405981 A), adds small position errors from a seeded random generator,
gives them plausible integer intensities and keeps the first lines of the
pattern.  Run it from anywhere:

    python3 examples/make_examples.py          # writes examples/<name>.dat
    python3 examples/make_examples.py --list   # prints the lines with hkl
    python3 examples/make_examples.py --expected build/dolva
        # runs the program on every examples/*.dat and keeps its condensed
        # output as examples/<name>.con, the expected output of the
        # end-to-end test (review the difference before keeping it)

The files it writes are the ones in this folder; the seeds make every run
give the same files.
"""

import glob
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

WAVE = 1.5405981  # Cu Ka1, Angstrom
HERE = os.path.dirname(os.path.abspath(__file__))


def reciprocal_metric(a, b, c, alpha, beta, gamma):
    """The metric tensor of the reciprocal lattice: 1/d^2 = h G* h."""
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    g = [[a * a, a * b * cg, a * c * cb],
         [a * b * cg, b * b, b * c * ca],
         [a * c * cb, b * c * ca, c * c]]
    det = (g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1])
           - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0])
           + g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]))
    inv = [[0.0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r = [x for x in range(3) if x != j]
            s = [x for x in range(3) if x != i]
            minor = g[r[0]][s[0]] * g[r[1]][s[1]] - g[r[0]][s[1]] * g[r[1]][s[0]]
            inv[i][j] = (-1) ** (i + j) * minor / det
    return inv, math.sqrt(det)


# Reflection conditions of the space groups used (True: the reflection is allowed).
def p4_2_n(h, k, l):  # P4_2/n: hk0 h+k=2n, 00l l=2n
    if l == 0 and (h + k) % 2:
        return False
    if h == 0 and k == 0 and l % 2:
        return False
    return True


def p6_3_m(h, k, l):  # P6_3/m: 000l l=2n
    return not (h == 0 and k == 0 and l % 2)


def pnma(h, k, l):  # Pnma: 0kl k+l=2n, hk0 h=2n, h00, 0k0, 00l even
    if h == 0 and (k + l) % 2:
        return False
    if l == 0 and h % 2:
        return False
    if k == 0 and l == 0 and h % 2:
        return False
    if h == 0 and l == 0 and k % 2:
        return False
    if h == 0 and k == 0 and l % 2:
        return False
    return True


def p2_1_c(h, k, l):  # P2_1/c (unique axis b): h0l l=2n, 0k0 k=2n
    if k == 0 and l % 2:
        return False
    if h == 0 and l == 0 and k % 2:
        return False
    return True


def p_1(h, k, l):  # P-1: no conditions
    return True


EXAMPLES = [
    # name, title, cell (a b c alpha beta gamma), space-group rule, lines kept,
    # seed, position error (deg 2theta, sigma), unit of the data lines, control card
    dict(name="tetragonal", system="tetragonal", group="P4_2/n", rule=p4_2_n,
         cell=(8.4530, 8.4530, 5.6210, 90.0, 90.0, 90.0), lines=22, seed=4022,
         sigma=0.005, choice=3, card="CHOICE=3,END*"),
    dict(name="hexagonal", system="hexagonal", group="P6_3/m", rule=p6_3_m,
         cell=(9.3650, 9.3650, 6.8820, 90.0, 90.0, 120.0), lines=22, seed=6302,
         sigma=0.005, choice=4, card="CHOICE=4,END*"),
    dict(name="orthorhombic", system="orthorhombic", group="Pnma", rule=pnma,
         cell=(7.7320, 5.5810, 9.8470, 90.0, 90.0, 90.0), lines=24, seed=6202,
         sigma=0.005, choice=3, card="SELECT=0,VOL=-1500.,CHOICE=3,END*"),
    dict(name="monoclinic", system="monoclinic", group="P2_1/c", rule=p2_1_c,
         cell=(7.2450, 9.8630, 6.5120, 90.0, 103.40, 90.0), lines=25, seed=2114,
         sigma=0.005, choice=3, card="SELECT=0,MONO=120,CHOICE=3,END*"),
    dict(name="triclinic", system="triclinic", group="P-1", rule=p_1,
         cell=(5.8730, 7.1260, 8.3940, 82.30, 76.80, 69.50), lines=25, seed=1066,
         sigma=0.004, choice=3, card="CHOICE=3,END*"),
]


def canonical(hkl):
    """Of the indices of one line, the one a crystallographer would write."""
    h, k, l = hkl
    return (sum(x < 0 for x in hkl), -h, -k, -l)


def pattern(ex):
    """The lines of an example: a list of (2theta, intensity, [hkl, ...])."""
    gstar, volume = reciprocal_metric(*ex["cell"])
    qmax = (2.0 * math.sin(math.radians(70.0) / 2.0) / WAVE) ** 2  # 1/d^2 at 70 deg
    n = 12
    by_q = {}
    for h in range(-n, n + 1):
        for k in range(-n, n + 1):
            for l in range(-n, n + 1):
                if (h, k, l) == (0, 0, 0) or not ex["rule"](h, k, l):
                    continue
                v = (h, k, l)
                q = sum(v[i] * gstar[i][j] * v[j] for i in range(3) for j in range(3))
                if q > qmax:
                    continue
                key = round(q, 7)
                # A line and its Friedel mate are one line; keep one of each pair.
                by_q.setdefault(key, set()).add(max(v, tuple(-x for x in v)))
    rng = random.Random(ex["seed"])
    lines = []
    for q in sorted(by_q):
        tth = 2.0 * math.degrees(math.asin(WAVE * math.sqrt(q) / 2.0))
        # One set of indices stands for the line (its equivalents share its Q).
        lines.append([tth, [min(by_q[q], key=canonical)]])
    # Lines closer than 0.03 deg are one observed peak.
    merged = []
    for tth, hkls in lines:
        if merged and tth - merged[-1][0] < 0.03:
            merged[-1][1] += hkls
            continue
        merged.append([tth, list(hkls)])
    merged = merged[: ex["lines"]]
    out = []
    for tth, hkls in merged:
        observed = tth + rng.gauss(0.0, ex["sigma"])
        strength = 100.0 * rng.random() ** 2 * (1.0 + 0.3 * len(hkls))
        out.append([observed, strength, hkls])
    top = max(s for _, s, _ in out)
    for line in out:
        line[1] = max(1, int(round(100.0 * line[1] / top)))
    return out, volume


def title_of(ex, volume):
    a, b, c, al, be, ga = ex["cell"]
    if ex["system"] == "tetragonal":
        cell = f"a={a:.4f} c={c:.4f}"
    elif ex["system"] == "hexagonal":
        cell = f"a={a:.4f} c={c:.4f}"
    elif ex["system"] == "orthorhombic":
        cell = f"a={a:.4f} b={b:.4f} c={c:.4f}"
    elif ex["system"] == "monoclinic":
        cell = f"a={a:.4f} b={b:.4f} c={c:.4f} beta={be:.2f}"
    else:
        cell = f"a={a:.3f} b={b:.3f} c={c:.3f} al={al:.2f} be={be:.2f} ga={ga:.2f}"
    text = f" {ex['system'].capitalize()} {ex['group']}, {cell} (calc.)"
    assert len(text) <= 80, text
    return text


def write(ex):
    lines, volume = pattern(ex)
    path = os.path.join(HERE, ex["name"] + ".dat")
    with open(path, "w") as f:
        f.write(title_of(ex, volume) + "\n")
        for tth, inten, _ in lines:
            if ex["choice"] == 4:
                d = WAVE / (2.0 * math.sin(math.radians(tth) / 2.0))
                f.write(f"{d:10.5f} {inten:6d}\n")
            else:
                f.write(f"{tth:10.3f} {inten:6d}\n")
        f.write("\n")
        f.write(ex["card"] + "\n")
    return path, len(lines), volume


def write_expected(program):
    """Runs the program on every example as the end-to-end test does."""
    program = os.path.abspath(program)
    for dat in sorted(glob.glob(os.path.join(HERE, "*.dat"))):
        name = os.path.splitext(os.path.basename(dat))[0]
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(dat, os.path.join(work, "input.dat"))
            subprocess.run([program, "input.dat", "out.lis", "out.con"], cwd=work,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
            shutil.copy(os.path.join(work, "out.con"), os.path.join(HERE, name + ".con"))
        print(f"{name}.con")


def main():
    if "--expected" in sys.argv:
        write_expected(sys.argv[sys.argv.index("--expected") + 1])
        return
    if "--list" in sys.argv:
        for ex in EXAMPLES:
            lines, volume = pattern(ex)
            print(f"{ex['name']}: V = {volume:.1f} A^3")
            for tth, inten, hkls in lines:
                print(f"  {tth:9.3f} {inten:5d}  " + " ".join("(%d %d %d)" % h for h in hkls))
        return
    for ex in EXAMPLES:
        path, n, volume = write(ex)
        print(f"{os.path.basename(path)}: {n} lines, V = {volume:.1f} A^3")


if __name__ == "__main__":
    main()
