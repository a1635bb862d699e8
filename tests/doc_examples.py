"""The examples of the README and of docs/, for the tests that run them.

An example is the fenced code block right after a line `<!-- example: NAME -->`, in
README.md or in any docs/*.md; each name appears once across all of them.
Run as a program, prints the example NAME:  doc_examples.py NAME
"""

import pathlib
import re
import sys

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]

_MARK = re.compile(r"^<!-- example: (\S+) -->$", re.M)
_EXAMPLE = re.compile(r"^<!-- example: (\S+) -->\n```[^\n]*\n(.*?)^```$", re.M | re.S)


def documents(repository=REPOSITORY):
    """The files that may hold examples: the README, then docs/ in name order."""
    return [repository / "README.md", *sorted((repository / "docs").glob("*.md"))]


def examples(repository=REPOSITORY):
    """Every example, by name, with the file it sits in."""
    found = {}
    for document in documents(repository):
        text = document.read_text(encoding="utf-8")
        blocks = _EXAMPLE.findall(text)
        marked = _MARK.findall(text)
        if len(blocks) != len(marked):
            loose = sorted(set(marked) - {name for name, _ in blocks})
            raise ValueError(f"{document}: example marks not followed by a code block: {loose}")
        for name, body in blocks:
            if name in found:
                raise ValueError(f"example {name} appears in {found[name][0]} and {document}")
            found[name] = (document, body)
    return found


def example(name, repository=REPOSITORY):
    """The text of the example NAME."""
    try:
        return examples(repository)[name][1]
    except KeyError:
        places = ", ".join(str(d) for d in documents(repository))
        raise KeyError(f"no example {name} in {places}") from None


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: doc_examples.py NAME")
    try:
        sys.stdout.write(example(sys.argv[1]))
    except (KeyError, ValueError) as error:
        sys.exit(str(error))
