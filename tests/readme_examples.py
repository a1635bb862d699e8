"""The README's examples, for the tests that run them.

An example is the fenced code block right after a line `<!-- example: NAME -->`.
Run as a program, prints the example NAME:  readme_examples.py README.md NAME
"""

import pathlib
import re
import sys

_MARK = re.compile(r"^<!-- example: (\S+) -->\n```[^\n]*\n(.*?)^```$", re.M | re.S)


def examples(readme):
    """Every example of the README, by name."""
    text = pathlib.Path(readme).read_text(encoding="utf-8")
    found = {}
    for name, body in _MARK.findall(text):
        if name in found:
            raise ValueError(f"example {name} appears twice")
        found[name] = body
    return found


def example(readme, name):
    try:
        return examples(readme)[name]
    except KeyError:
        raise KeyError(f"{readme} has no example {name}") from None


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: readme_examples.py README.md NAME")
    try:
        sys.stdout.write(example(sys.argv[1], sys.argv[2]))
    except KeyError as error:
        sys.exit(str(error))
