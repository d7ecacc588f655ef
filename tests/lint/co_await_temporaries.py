#!/usr/bin/env python3
"""Fails on a co_await expression that builds a non-trivial temporary.

g++ 12 destroys some temporaries of a co_await expression at the wrong time in optimised builds (seen: a QString
chosen by a conditional expression, freed while a dialog still showed it). The sanitizer build does not show it,
so the pattern itself is refused: bind such values to named locals, then co_await.

Usage: co_await_temporaries.py DIR...   (prints each finding as file:line: expression)
"""
import re
import sys
from pathlib import Path

# What makes a temporary that the miscompilation has been seen with, or that we cannot vouch for.
FORBIDDEN = [
    (re.compile(r"(?<![?:])\?(?![?:])"), "conditional expression"),
    (re.compile(r"\btr\s*\("), "translated text"),
    (re.compile(r"\[[^\]]*\]\s*(\([^)]*\))?\s*(mutable\s*)?(->\s*[\w:<>]+\s*)?\{"), "lambda"),
    (re.compile(r"[\w>]\s*\{|\(\s*\{|,\s*\{"), "braced initialiser"),
]


def strip_literals_and_comments(text: str) -> str:
    """Blanks out comments, string and character literals, keeping line breaks and lengths."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def awaited_expression(code: str, start: int) -> str:
    """The expression after a co_await: up to the end of its statement or enclosing bracket."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        i += 1
    return code[start:i]


def findings(path: Path):
    code = strip_literals_and_comments(path.read_text(encoding="utf-8"))
    for match in re.finditer(r"\bco_await\b", code):
        expression = awaited_expression(code, match.end())
        for pattern, what in FORBIDDEN:
            if pattern.search(expression):
                line = code.count("\n", 0, match.start()) + 1
                yield f"{path}:{line}: {what} in co_await {' '.join(expression.split())[:100]}"
                break


def main() -> int:
    roots = [Path(a) for a in sys.argv[1:]]
    found = [f for root in roots for p in sorted(root.rglob("*.cpp")) + sorted(root.rglob("*.h")) for f in findings(p)]
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
