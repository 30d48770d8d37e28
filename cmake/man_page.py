#!/usr/bin/env python3
"""Writes the manual page vexamf-sim.1 from the program's own help texts.

Usage: man_page.py PROGRAM OUT

The page holds `PROGRAM --help` and, for each command it lists, `PROGRAM COMMAND --help`, word
for word (as preformatted text), so that the manual never says other than the program does.
"""
import subprocess
import sys


def help_text(program, *args):
    done = subprocess.run([program, *args, "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def commands(top_help):
    """The command names of the "Subcommands:" section of the top-level help."""
    names = []
    inside = False
    for line in top_help.splitlines():
        if line.startswith("Subcommands:"):
            inside = True
        elif inside and line.startswith("  ") and line.strip():
            names.append(line.split()[0])
        elif inside and line.strip() and not line.startswith(" "):
            inside = False
    return names


def roff(text):
    """Text as roff shows it unchanged: backslashes escaped, no line read as a request."""
    lines = []
    for line in text.rstrip("\n").split("\n"):
        line = line.replace("\\", "\\e")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: man_page.py PROGRAM OUT")
    program, out = sys.argv[1], sys.argv[2]
    version = subprocess.run([program, "--version"], capture_output=True, text=True,
                             check=True).stdout.strip()
    top = help_text(program)
    summary = top.splitlines()[0].rstrip(".")
    summary = summary[0].lower() + summary[1:]
    page = [
        '.TH VEXAMF-SIM 1 "" "%s" "User Commands"' % version,
        ".SH NAME",
        "vexamf-sim \\- " + roff(summary),
        ".SH SYNOPSIS",
    ]
    names = commands(top)
    helps = {name: help_text(program, name) for name in names}
    usages = [line[len("Usage: "):] for name in names for line in helps[name].splitlines()
              if line.startswith("Usage: ")]
    page += [".nf", roff("\n".join(usages + ["vexamf-sim --version"])), ".fi"]
    page += [".SH DESCRIPTION", ".nf", roff(top), ".fi", ".SH COMMANDS"]
    for name in names:
        page += [".SS " + name, ".nf", roff(helps[name]), ".fi"]
    page += [".SH VERSION", roff(version), ""]
    with open(out, "w", encoding="utf-8") as file:
        file.write("\n".join(page))


if __name__ == "__main__":
    main()
