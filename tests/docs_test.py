"""The documentation hangs together: every relative link in the README, docs/ and
BENCHMARKS.md names a file of the repository and, after a #, a heading of that file;
every example mark is followed by its code block, and no example name is used twice.

Run as a program; prints each fault and exits 1 if there is any.
"""

import pathlib
import re
import sys

import doc_examples

_LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
_HEADING = re.compile(r"^#{1,6} +(.+?) *$", re.M)
_FENCE = re.compile(r"^```.*?^```$", re.M | re.S)


def anchor(heading):
    """The anchor a heading gets: lower case, spaces to hyphens, punctuation dropped."""
    text = re.sub(r"[`*]", "", heading).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(document):
    text = _FENCE.sub("", document.read_text(encoding="utf-8"))
    return {anchor(h) for h in _HEADING.findall(text)}


def faults(repository=doc_examples.REPOSITORY):
    found = []
    for document in [*doc_examples.documents(repository), repository / "BENCHMARKS.md"]:
        text = _FENCE.sub("", document.read_text(encoding="utf-8"))
        for target in _LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue  # a web address, not checked here
            path, _, fragment = target.partition("#")
            linked = (document.parent / path).resolve() if path else document
            where = f"{document.relative_to(repository)}: link {target}"
            if not linked.exists():
                found.append(f"{where}: no file {linked}")
            elif fragment and (linked.suffix != ".md" or fragment not in anchors(linked)):
                found.append(f"{where}: no heading #{fragment} in {linked.name}")
    try:
        doc_examples.examples(repository)
    except ValueError as error:
        found.append(str(error))
    return found


if __name__ == "__main__":
    problems = faults()
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
