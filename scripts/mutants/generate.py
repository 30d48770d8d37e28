"""One-token mutants of a C++ source file.

A small lexer splits the file into tokens (comments, strings, character literals and preprocessor
lines are passed over), and each operator below yields the mutants it finds:

  compare   < <= > >= == != each moved to its boundary neighbour or its opposite
  logic     && and || swapped
  constant  an integer literal one up and one down (0 and 1 swap), true and false swapped
  release   a call of a release, close or free operation as a statement, deleted
  negate    the condition of an if or a while negated

Each mutant is one replacement of a span of the file's text. Its key names it without a line
number, so that a list of mutants judged equivalent survives edits elsewhere in the file.
"""

import re
from dataclasses import dataclass

# Calls whose deletion leaves something unreleased: the platform's and the driver's own.
RELEASE_CALLS = {
    "CloseKey", "FreeBlock", "FreeModule", "StopDevice", "ReleaseCardServices",
    "DeregisterClient", "FreeChildParamList", "TraceClose",
}
CASTS = {"static_cast", "reinterpret_cast", "const_cast", "dynamic_cast"}
COMPARE = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="]}
OPERATORS = sorted(
    ["<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+=", "-=",
     "*=", "/=", "%=", "&=", "|=", "^=", "::"], key=len, reverse=True)


@dataclass
class Token:
    kind: str  # ident, number, op
    text: str
    start: int
    end: int
    line: int


@dataclass
class Mutant:
    file: str
    line: int
    column: int
    operator: str
    start: int
    end: int
    original: str
    replacement: str
    line_text: str  # the code of the line the mutant starts on, comments left out
    occurrence: int = 1  # among mutants of the same line text, original and replacement

    @property
    def change(self):
        return f"{self.original} -> {self.replacement}"

    @property
    def key(self):
        suffix = f" #{self.occurrence}" if self.occurrence > 1 else ""
        return f"{self.file} | {self.line_text} | {self.change}{suffix}"

    def apply(self, text):
        return text[:self.start] + self.replacement + text[self.end:]


def tokenize(text):
    tokens = []
    i = 0
    line = 1
    at_line_start = True
    n = len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            at_line_start = True
            i += 1
            continue
        if c in " \t\r":
            i += 1
            continue
        if at_line_start and c == "#":  # a preprocessor line, with its continuations
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            close = text.find("*/", i + 2)
            close = n if close < 0 else close + 2
            line += text.count("\n", i, close)
            i = close
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            tokens.append(Token("ident", text[i:j], i, j, line))
            i = j
            continue
        if c.isdigit():
            m = re.compile(r"0[xX][0-9a-fA-F]+[uUlL]*|\d+[uUlL]*").match(text, i)
            tokens.append(Token("number", m.group(0), i, m.end(), line))
            i = m.end()
            continue
        for op in OPERATORS:
            if text.startswith(op, i):
                tokens.append(Token("op", op, i, i + len(op), line))
                i += len(op)
                break
        else:
            tokens.append(Token("op", c, i, i + 1, line))
            i += 1
    return tokens


def matching(tokens, index, open_text, close_text):
    """The index of the token that closes the bracket at index."""
    depth = 0
    for k in range(index, len(tokens)):
        if tokens[k].text == open_text:
            depth += 1
        elif tokens[k].text == close_text:
            depth -= 1
            if depth == 0:
                return k
    return None


def template_brackets(tokens):
    """Indices of < and > that open and close a cast's type: not comparisons."""
    skip = set()
    for k, tok in enumerate(tokens):
        if tok.kind == "ident" and tok.text in CASTS and k + 1 < len(tokens) \
                and tokens[k + 1].text == "<":
            close = matching(tokens, k + 1, "<", ">")
            if close is not None:
                skip.update({k + 1, close})
    return skip


def shifted_literal(text, delta):
    m = re.match(r"(0[xX])?([0-9a-fA-F]+)([uUlL]*)$", text)
    prefix, digits, suffix = m.groups()
    value = int(digits, 16 if prefix else 10) + delta
    if value < 0 or value > 0xFFFFFFFF:
        return None
    if prefix:
        width = len(digits)
        body = f"{value:X}" if digits.isupper() or not digits.islower() else f"{value:x}"
        return prefix + body.rjust(width, "0") + suffix
    return f"{value}{suffix}"


def code_of_line(text, line):
    raw = text.split("\n")[line - 1]
    code = raw.split("//", 1)[0]
    return " ".join(code.split())


def mutants_of(path, text):
    tokens = tokenize(text)
    skip = template_brackets(tokens)
    found = []

    def add(operator, first, last, replacement):
        start, end = tokens[first].start, tokens[last].end
        line = tokens[first].line
        column = start - (text.rfind("\n", 0, start) + 1) + 1
        found.append(Mutant(path, line, column, operator, start, end, text[start:end],
                            replacement, code_of_line(text, line)))

    for k, tok in enumerate(tokens):
        if tok.kind == "op" and tok.text in COMPARE and k not in skip:
            for replacement in COMPARE[tok.text]:
                add("compare", k, k, replacement)
        elif tok.kind == "op" and tok.text in ("&&", "||"):
            add("logic", k, k, "||" if tok.text == "&&" else "&&")
        elif tok.kind == "number":
            # An array's size in a declaration is a boundary too, and is mutated like any other.
            for delta in ((1,) if shifted_literal(tok.text, -1) is None else (1, -1)):
                replacement = shifted_literal(tok.text, delta)
                if replacement is not None:
                    add("constant", k, k, replacement)
        elif tok.kind == "ident" and tok.text in ("true", "false"):
            add("constant", k, k, "false" if tok.text == "true" else "true")
        elif tok.kind == "ident" and tok.text in RELEASE_CALLS:
            release(tokens, k, add)
        elif tok.kind == "ident" and tok.text in ("if", "while") and k + 1 < len(tokens) \
                and tokens[k + 1].text == "(":
            close = matching(tokens, k + 1, "(", ")")
            if close is not None and close > k + 2:
                inner = text[tokens[k + 2].start:tokens[close - 1].end]
                add("negate", k + 2, close - 1, f"!({inner})")

    # Mutants that read the same in key form are told apart by their order in the file.
    seen = {}
    for mutant in found:
        base = (mutant.line_text, mutant.change)
        seen[base] = seen.get(base, 0) + 1
        mutant.occurrence = seen[base]
    return found


def release(tokens, k, add):
    """Deletes `Name(...);` where it stands as a statement of its own."""
    previous = tokens[k - 1].text if k > 0 else ";"
    if previous not in (";", "{", "}", ")", "else"):
        return
    if k + 1 >= len(tokens) or tokens[k + 1].text != "(":
        return
    close = matching(tokens, k + 1, "(", ")")
    if close is None or close + 1 >= len(tokens) or tokens[close + 1].text != ";":
        return
    if previous == ")":  # the body of an if or while without braces, not a call's argument
        opener = None
        depth = 0
        for j in range(k - 1, -1, -1):
            if tokens[j].text == ")":
                depth += 1
            elif tokens[j].text == "(":
                depth -= 1
                if depth == 0:
                    opener = j
                    break
        if opener is None or opener == 0 or tokens[opener - 1].text not in ("if", "while"):
            return
    add("release", k, close, "(void)0")
