"""The mutation pass: every one-token mutant of the driver's and the probe's sources against the
suite, one at a time.

Each worker has a copy of the tree and its own build directories (under --work). For each mutant
it writes the mutated file into its copy, rebuilds the default build incrementally and runs the
default suite, stopping at the first failure; a mutant the default suite misses runs the
sanitizer suite as well. Every test runs under a time limit and (outside the sanitizer build,
whose shadow memory a limit on address space would break) an address-space limit; the sanitizer
build gets its own limit on resident memory. A mutant that does not build is counted apart.

Survivors are printed at the end, and so are the mutants listed in equivalent.txt beside this
script that the suite now kills (the list is then out of date).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EQUIVALENT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "equivalent.txt")
DEFAULT_SOURCES = ["driver", "probe"]


def source_files(paths):
    files = []
    for path in paths:
        full = os.path.join(ROOT, path)
        if os.path.isdir(full):
            for name in sorted(os.listdir(full)):
                if name.endswith(".cpp"):
                    files.append(os.path.join(path, name))
        else:
            files.append(path)
    return files


def read_equivalent():
    """Keys of the mutants judged equivalent, with their reasons."""
    listed = {}
    if not os.path.exists(EQUIVALENT_FILE):
        return listed
    with open(EQUIVALENT_FILE, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = [part.strip() for part in line.split(" | ")]
            if len(parts) != 4 or not parts[3]:
                sys.exit(f"{EQUIVALENT_FILE}:{number}: expected 'file | code | change | reason'")
            listed[" | ".join(parts[:3])] = parts[3]
    return listed


STOPPING = threading.Event()  # the pass was interrupted: no more mutants
RUNNING = set()  # process groups of the commands running now
RUNNING_LOCK = threading.Lock()


def run(command, cwd, log, timeout, env=None, limit_kib=None):
    """Runs command with its output appended to log; True when it exits 0 within timeout. The
    command runs in a process group of its own, stopped whole on a timeout: a looping test
    under a stopped ctest would otherwise go on."""
    def limit():
        os.setsid()
        if limit_kib is not None:
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

    with open(log, "a", encoding="utf-8") as out:
        out.write(f"$ {' '.join(command)}\n")
        out.flush()
        process = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                   env=env, preexec_fn=limit)
        with RUNNING_LOCK:
            RUNNING.add(process.pid)
        try:
            return process.wait(timeout=timeout) == 0
        except subprocess.TimeoutExpired:
            out.write(f"(stopped after {timeout} s)\n")
            stop_group(process.pid)
            process.wait()
            return False
        finally:
            with RUNNING_LOCK:
                RUNNING.discard(process.pid)


def stop_group(group):
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Worker:
    def __init__(self, number, args):
        self.number = number
        self.args = args
        self.tree = os.path.join(args.work, f"w{number}")
        self.log = os.path.join(args.work, f"w{number}.log")
        self.last_stamp = 0.0

    def build_dir(self, preset):
        return os.path.join(self.tree, "build", preset)

    def copy_tree(self):
        files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=ROOT,
                               check=True, capture_output=True, text=True).stdout.split("\n")
        for name in filter(None, files):
            source = os.path.join(ROOT, name)
            if not os.path.isfile(source):
                continue
            target = os.path.join(self.tree, name)
            if os.path.exists(target) and open(source, "rb").read() == open(target, "rb").read():
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            # A fresh time stamp: a file that replaces a mutant left behind must be rebuilt.
            shutil.copyfile(source, target)
            shutil.copymode(source, target)

    def configure(self, preset, jobs):
        build = self.build_dir(preset)
        ok = run(["cmake", "--preset", preset, "-DVEXAMF_BENCH=OFF", "-DVEXAMF_FAULT_TESTS=OFF"],
                 self.tree, self.log, 600)
        ok = ok and run(["cmake", "--build", build, "-j", str(jobs)], self.tree, self.log, 3600)
        if not ok:
            sys.exit(f"worker {self.number}: the unmutated {preset} build failed; see {self.log}")
        # The unmutated suite must pass, or every mutant would look killed.
        if not self.suite(preset):
            sys.exit(f"worker {self.number}: the unmutated {preset} suite fails; see {self.log}")

    def write(self, relative, text):
        path = os.path.join(self.tree, relative)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        # Strictly newer each time, so that make never takes a restored file for an old one.
        stamp = max(time.time(), self.last_stamp + 0.01)
        self.last_stamp = stamp
        os.utime(path, (stamp, stamp))

    def suite(self, preset):
        build = self.build_dir(preset)
        command = ["ctest", "--test-dir", build, "--stop-on-failure", "-j", "1",
                   "--timeout", str(self.args.test_timeout)]
        env = dict(os.environ)
        if preset == "asan":
            env["ASAN_OPTIONS"] = ":".join(
                filter(None, [env.get("ASAN_OPTIONS"), f"hard_rss_limit_mb={self.args.memory_mib}"]))
            return run(command, self.tree, self.log, self.args.suite_timeout, env=env)
        return run(command, self.tree, self.log, self.args.suite_timeout, env=env,
                   limit_kib=self.args.memory_mib * 1024)

    def build(self, preset):
        return run(["cmake", "--build", self.build_dir(preset), "-j", "1"], self.tree, self.log,
                   self.args.build_timeout)

    def try_mutant(self, mutant, original, preset):
        """'unbuilt', 'killed' or 'survived', in the given build."""
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(f"\n=== {preset}: {mutant.file}:{mutant.line}:{mutant.column} "
                      f"{mutant.change}\n")
        self.write(mutant.file, mutant.apply(original))
        try:
            if not self.build(preset):
                return "unbuilt"
            return "survived" if self.suite(preset) else "killed"
        finally:
            self.write(mutant.file, original)


def run_all(workers, mutants, originals, preset):
    """Each mutant on the next free worker; the outcomes by mutant key."""
    free = list(workers)
    lock = threading.Lock()
    outcomes = {}

    def one(mutant):
        if STOPPING.is_set():
            return
        with lock:
            worker = free.pop()
        try:
            outcome = worker.try_mutant(mutant, originals[mutant.file], preset)
        finally:
            with lock:
                free.append(worker)
        with lock:
            outcomes[mutant.key] = outcome
            print(f"[{preset} {len(outcomes)}/{len(mutants)}] {outcome:9} {mutant.file}:"
                  f"{mutant.line}:{mutant.column} {mutant.change}", flush=True)

    pool = ThreadPoolExecutor(len(workers))
    try:
        list(pool.map(one, mutants))
    except KeyboardInterrupt:
        STOPPING.set()
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()
    return outcomes


def set_up(workers, preset, jobs):
    each = max(1, jobs // len(workers))
    print(f"building {preset} in {len(workers)} workers", flush=True)
    pool = ThreadPoolExecutor(len(workers))
    try:
        list(pool.map(lambda w: w.configure(preset, each), workers))
    except KeyboardInterrupt:
        STOPPING.set()
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="*", default=DEFAULT_SOURCES,
                        help="source files or folders, relative to the tree (driver probe)")
    parser.add_argument("--jobs", type=int, default=4,
                        help="parallel jobs, the workers' first builds included (4)")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "mutants"),
                        help="where the workers' trees go (build/mutants)")
    parser.add_argument("--test-timeout", type=int, default=30, help="seconds per test (30)")
    parser.add_argument("--suite-timeout", type=int, default=900, help="seconds per suite (900)")
    parser.add_argument("--build-timeout", type=int, default=900, help="seconds per build (900)")
    parser.add_argument("--memory-mib", type=int, default=4096, help="memory per test (4096)")
    parser.add_argument("--list", action="store_true", help="only list the mutants")
    parser.add_argument("--only", help="only the mutants whose key contains this text")
    args = parser.parse_args()

    mutants = []
    originals = {}
    for relative in source_files(args.paths):
        with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
            originals[relative] = f.read()
        mutants.extend(generate.mutants_of(relative, originals[relative]))
    if args.only:
        mutants = [m for m in mutants if args.only in m.key]
    equivalent = read_equivalent()
    if args.list:
        for m in mutants:
            mark = "  (equivalent)" if m.key in equivalent else ""
            print(f"{m.file}:{m.line}:{m.column}: {m.operator}: {m.change}{mark}")
            print(f"    {m.key}")
        print(f"{len(mutants)} mutants")
        return

    os.makedirs(args.work, exist_ok=True)
    started = time.time()
    workers = [Worker(n, args) for n in range(min(args.jobs, max(1, len(mutants))))]
    print(f"mutants: {len(mutants)}; workers in {args.work}", flush=True)
    for worker in workers:
        worker.copy_tree()
    set_up(workers, "default", args.jobs)
    first = run_all(workers, mutants, originals, "default")
    # Only what the default suite misses goes on to the sanitizer suite.
    missed = [m for m in mutants if first[m.key] == "survived"]
    second = {}
    if missed:
        asan_workers = workers[:len(missed)]
        set_up(asan_workers, "asan", args.jobs)
        second = run_all(asan_workers, missed, originals, "asan")

    unbuilt = [m for m in mutants if first[m.key] == "unbuilt" or second.get(m.key) == "unbuilt"]
    built = [m for m in mutants if m not in unbuilt]
    killed = [m for m in built if first[m.key] == "killed" or second.get(m.key) == "killed"]
    by_sanitizer = [m for m in built if second.get(m.key) == "killed"]
    surviving = [m for m in built if second.get(m.key) == "survived"]
    survivors = [m for m in surviving if m.key not in equivalent]
    equivalent_seen = [m for m in surviving if m.key in equivalent]
    killed_listed = [m for m in killed if m.key in equivalent]

    print()
    for m in sorted(survivors, key=lambda m: (m.file, m.line, m.column)):
        print(f"survivor: {m.file}:{m.line}:{m.column}: {m.operator}: {m.change}")
        print(f"    {m.key}")
    for m in killed_listed:
        print(f"listed as equivalent but killed: {m.key}")
    if not args.only and args.paths == DEFAULT_SOURCES:
        for key in sorted(set(equivalent) - {m.key for m in mutants}):
            print(f"listed as equivalent but no such mutant: {key}")
    minutes = (time.time() - started) / 60
    print(f"\n{len(killed)} killed ({len(by_sanitizer)} only by the sanitizer suite), "
          f"{len(equivalent_seen)} equivalent, {len(survivors)} survivors, of {len(built)} "
          f"mutants that build ({len(unbuilt)} did not build), in {minutes:.0f} min")
    sys.exit(1 if survivors or killed_listed else 0)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        # The workers' builds and suites stop with the pass; the copies keep the last mutant
        # written, and the next pass writes every file it mutates afresh.
        with RUNNING_LOCK:
            for group in list(RUNNING):
                stop_group(group)
        sys.exit(130)
