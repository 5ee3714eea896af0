#!/usr/bin/env python3
"""Writes the seed inputs of cell_fuzz from real cells.

Layout of one input (little-endian 32-bit floats):
  flags byte (bit 0: reduce the monoclinic and triclinic cells; bits 1 to 3:
  the system of the fit, 1 + ((flags >> 1) & 7) % 6; bit 4: reduce a cell of its own),
  P1..P6, wavelength, largest edge, largest volume,
  the fit: a line count byte, then per line h, k, l (each byte - 4), a kind
  byte (bit 0 use flag, bit 1 raw float error) and an error byte or float,
  the cell of its own: a, b, c, alpha, beta, gamma.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples'))
from make_examples import reciprocal_metric  # noqa: E402

LAMBDA = 1.5405981


def form(a, b, c, al, be, ga):
    """P1..P6 (A11, A22, A33, A13, A12, A23) in sin^2(theta) units."""
    inv, _ = reciprocal_metric(a, b, c, al, be, ga)
    k = LAMBDA * LAMBDA / 4.0
    return [k * inv[0][0], k * inv[1][1], k * inv[2][2],
            2 * k * inv[0][2], 2 * k * inv[0][1], 2 * k * inv[1][2]]


def seed(flags, p, cell, lines):
    out = bytes([flags])
    out += struct.pack('<6f', *p)
    out += struct.pack('<3f', LAMBDA, 25.0, 2000.0)
    out += bytes([len(lines)])
    for h, k, l, err in lines:
        out += bytes([h + 4, k + 4, l + 4, 1, 128 + err])
    out += struct.pack('<6f', *cell)
    return out


LINES = [(1, 0, 0, 1), (0, 1, 0, -2), (0, 0, 1, 0), (1, 1, 0, 3), (1, 0, 1, -1), (0, 1, 1, 2),
         (1, 1, 1, 0), (2, 0, 0, -3), (0, 2, 0, 1), (0, 0, 2, 2), (2, 1, 0, 0), (1, -1, 1, 1),
         (1, 0, -1, -2), (2, 0, -1, 0)]

CASES = {
    # name: (system of the fit, cell, form as the system holds it)
    'cubic_nacl': (1, (5.6402, 5.6402, 5.6402, 90, 90, 90)),
    'tetragonal': (2, (4.594, 4.594, 2.959, 90, 90, 90)),
    'orthorhombic': (3, (7.1, 9.3, 11.2, 90, 90, 90)),
    'hexagonal': (4, (4.99, 4.99, 17.06, 90, 90, 120)),
    'monoclinic': (5, (10.2, 8.1, 12.4, 90, 105.3, 90)),
    'triclinic': (6, (7.3, 8.9, 10.4, 78.2, 84.6, 69.1)),
}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (system, cell) in CASES.items():
        p = form(*cell)
        if system in (2, 4):  # P2 holds the l^2 coefficient
            p = [p[0], p[2], 0.0, 0.0, 0.0, 0.0]
        if system == 4:
            p[0] = LAMBDA * LAMBDA / (3.0 * cell[0] * cell[0])
        flags = 1 | ((system - 1) << 1) | 0x10
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(seed(flags, p, cell, LINES))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                             'corpus', 'cell'))
