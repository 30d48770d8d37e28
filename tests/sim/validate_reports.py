#!/usr/bin/python3
"""Validates vexamf-sim's JSON reports against sim/report/report.schema.json: every golden JSON
report, and the report (with and without the call log) of every example scenario; and the sweep
report of every example against sim/report/sweep.schema.json; and the document bad input gives
with --json against sim/report/errors.schema.json; and a report and a sweep report whose
parameters carry a long value, given once in "values" and named by its digest. Also checks that the schema's reason
codes are exactly those of sim/findings/reason_code.h.

Usage: validate_reports.py SOURCE_DIR SIM_PROGRAM [EMULATOR...]
"""
import json
import pathlib
import re
import subprocess
import sys
import tempfile

import jsonschema


def main():
    source = pathlib.Path(sys.argv[1])
    command = sys.argv[3:] + [sys.argv[2]]
    validators = {}
    for name in ("report", "sweep", "errors"):
        schema = json.loads((source / ("sim/report/%s.schema.json" % name)).read_text())
        jsonschema.Draft202012Validator.check_schema(schema)
        validators[name] = jsonschema.Draft202012Validator(schema)
    schema = validators["report"].schema
    failures = []

    header = (source / "sim/findings/reason_code.h").read_text()
    codes = re.findall(r'\{ReasonCode::\w+, "(\w+)"\}', header)
    if sorted(codes) != sorted(schema["$defs"]["reason"]["enum"]):
        failures.append("reason codes: the schema lists %s, reason_code.h %s"
                        % (schema["$defs"]["reason"]["enum"], codes))

    reports = []
    for golden in sorted((source / "tests/sim/golden").glob("*.json")):
        reports.append(("report", str(golden.relative_to(source)), golden.read_text()))
    scenarios = sorted((source / "examples").glob("*/scenario.toml"))
    if not scenarios:
        failures.append("no example scenarios under examples/")
    for scenario in scenarios:
        path = str(scenario.relative_to(source))
        for kind, args in (("report", ["run", path, "--json"]),
                           ("report", ["run", path, "--json", "--calls"]),
                           ("sweep", ["sweep", path, "--json"])):
            run = subprocess.run(command + args, cwd=source, capture_output=True, text=True)
            if run.returncode not in (0, 3, 4):
                failures.append("%s: exit %d: %s" % (" ".join(args), run.returncode, run.stderr))
                continue
            reports.append((kind, " ".join(args), run.stdout))

    # Bad input of each kind, with --json: the error document.
    bad = {
        "bad.reg": 'REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n"Order"=dword:0x1\n',
        "bad.toml": 'registry = ["bad.reg"]\nmode = "insert"\ncard = 5\n',
        "bad.bib": "MODULES\n  only-a-name\n",
        "good.reg": "REGEDIT4\n",
        # A long value named twice, and a short one, handed to two children.
        "long.reg": 'REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n'
                    '"Key"="Drivers\\\\Card"\n"Long"=hex:' + ",".join(["5a"] * 300) + '\n'
                    '"Short"=dword:7\n"RegenumParms"=multi_sz:"Long","Short","Long"\n'
                    '[HKEY_LOCAL_MACHINE\\Drivers\\Card\\A]\n"Dll"="a.dll"\n'
                    '[HKEY_LOCAL_MACHINE\\Drivers\\Card\\B]\n"Dll"="b.dll"\n',
    }
    with tempfile.TemporaryDirectory() as scratch:
        for name, text in bad.items():
            (pathlib.Path(scratch) / name).write_text(text)
        for args in (["enum", "bad.reg", "--key", "A", "--json"],
                     ["run", "bad.toml", "--json"],
                     ["enum", "good.reg", "--key", "A", "--image", "bad.bib", "--json"]):
            run = subprocess.run(command + args, cwd=scratch, capture_output=True, text=True)
            if run.returncode != 2:
                failures.append("%s: exit %d, not 2: %s" % (" ".join(args), run.returncode, run.stderr))
                continue
            reports.append(("errors", " ".join(args), run.stdout))
        args = ["init", "long.reg", "--active-key", "Drivers\\Active\\12", "--json", "--calls"]
        run = subprocess.run(command + args, cwd=scratch, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("%s: exit %d: %s" % (" ".join(args), run.returncode, run.stderr))
        elif len(json.loads(run.stdout)["values"]) != 1:
            failures.append("%s: not the one long value in \"values\"" % " ".join(args))
        else:
            reports.append(("report", " ".join(args), run.stdout))
        (pathlib.Path(scratch) / "long.toml").write_text(
            'registry = ["long.reg"]\nkey = \'Drivers\\Active\\12\'\n')
        args = ["sweep", "long.toml", "--json"]
        run = subprocess.run(command + args, cwd=scratch, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("%s: exit %d: %s" % (" ".join(args), run.returncode, run.stderr))
        elif '"sha256"' not in run.stdout:
            failures.append("%s: no long value named by its digest" % " ".join(args))
        else:
            reports.append(("sweep", " ".join(args), run.stdout))

    for kind, name, text in reports:
        try:
            report = json.loads(text)
        except json.JSONDecodeError as error:
            failures.append("%s: not JSON: %s" % (name, error))
            continue
        for error in sorted(validators[kind].iter_errors(report), key=lambda e: list(map(str, e.path))):
            path = "/".join(str(part) for part in error.path)
            failures.append("%s: at /%s: %s" % (name, path, error.message))
        print("checked", name)

    for failure in failures:
        print("FAILED:", failure)
    print("%d reports checked, %d problems" % (len(reports), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
