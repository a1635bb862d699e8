"""Answers the table of rows (see same_bits.cpp) through the Python package: every row
one call of its function's scalar form, each answer printed as the 16 hexadecimal digits
of its bits.

    python3 answer.py ROWS

The library is the one the package finds (TALPIREN_LIBRARY names it in the tests); its
warnings are silenced, since only the answers are compared."""

import struct
import sys
import warnings

import talpiren


def main(path):
    out = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", talpiren.TalpirenWarning)
        with open(path, encoding="ascii") as rows:
            for line in rows:
                name, *args = line.strip().split(",")
                value = getattr(talpiren, name.lower())(*(float.fromhex(a) for a in args))
                out.append(struct.pack(">d", value).hex())
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
