#!/usr/bin/env python3
"""Checks what a power cut at any moment of a run leaves behind: each case's run is recorded
with strace, replayed on a model of its folder, and every state that the persistence model of
crashstates.py allows after every operation is built and held against the case's rules.

  check.py --cli PROGRAM --start LAUNCHER --password PROGRAM [--case NAME]... [--sensitivity]

--sensitivity replays each run once per flush with that flush left out, and tells which of
them then break more states under either model; it fails when a run flushes and leaving out
none of its flushes is seen, which would mean a checker blind to lost data. Exits 77 (skipped)
where strace is missing, cannot trace, or cannot read what the programs pass (not as root)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cases import cases  # noqa: E402
from crashstates import outcomes  # noqa: E402
from replay import Replay  # noqa: E402
from syscalls import TRACED, decode_string, read_calls  # noqa: E402

MODELS = (("ext4", True), ("journal-less", False))


def fill(text, programs, root):
    for key, value in programs.items():
        text = text.replace("{" + key + "}", value)
    return text.replace("{root}", root)


class Unreadable(Exception):
    """strace saw the calls but not their arguments."""


def unreadable(call):
    """Whether an open's name came as an address: strace could not read the program's memory.
    The programs mark themselves not dumpable, and only a tracer with CAP_SYS_PTRACE (root's)
    may read such a process."""
    where = {"open": 0, "openat": 1}.get(call.name)
    return where is not None and len(call.args) > where and decode_string(call.args[where]) is None


def record(case, programs, work):
    """Runs the case under strace in a fresh folder. Returns (replay, old, new)."""
    root = os.path.join(work, case.name)
    os.mkdir(root)
    case.prepare(root)
    cwd = os.path.join(root, case.cwd)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.update({k: fill(v, programs, root) for k, v in case.env.items()})
    if case.before:
        subprocess.run([fill(a, programs, root) for a in case.before], cwd=cwd, env=env,
                       check=True, stdout=subprocess.DEVNULL)
    replay = Replay(root, cwd)
    old = replay.tree()
    trace = os.path.join(work, case.name + ".trace")
    argv = [fill(a, programs, root) for a in case.argv]
    run = subprocess.run(["strace", "-f", "-qq", "-y", "-xx", "-s", str(1 << 23), "-o", trace,
                          "-e", "trace=" + TRACED, "--"] + argv, cwd=cwd, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise RuntimeError(f"{case.name}: the run failed ({run.returncode}): "
                           f"{run.stderr.decode(errors='replace')}")
    calls = read_calls(trace)
    if any(unreadable(call) for call in calls):
        raise Unreadable(case.name)
    for call in calls:
        replay.apply(call)
    new = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                new[os.path.relpath(path, root).encode()] = f.read()
    if new != replay.tree():
        differing = sorted(set(new) ^ set(replay.tree())) or \
            [p for p in new if new[p] != replay.tree().get(p)]
        raise RuntimeError(f"{case.name}: the replay disagrees with the files: {differing[:3]}")
    return replay, old, new


KEPT_MARK = b".vanterel-old-"


def materialize(replay, outcome, folder):
    """Writes a crash state into `folder`: each file once, its other names as hard links. The
    line at the end of a kept old content names its file by device and number, which are the
    recorded run's: it is made to name the same file here."""
    placed = {}
    for path, content, inode in outcome:
        if content is None or content == b"<folder>":
            continue
        target = os.path.join(folder, path.decode())
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if inode in placed:
            os.link(placed[inode], target)
            continue
        with open(target, "wb") as f:
            f.write(content)
        placed[inode] = target
    model_of = {inode.number: real for real, inode in replay.real_to_model.items()}
    real_to_placed = {model_of[i]: p for i, p in placed.items() if i in model_of}
    for path, content, _ in outcome:
        if content is None or KEPT_MARK not in path or len(content) < 64:
            continue
        fields = content[-64:].split()
        if len(fields) != 4 or fields[0] != b"vanterel-old":
            continue
        whose = real_to_placed.get((int(fields[1]), int(fields[2])))
        if whose is None:
            continue
        st = os.stat(whose)
        line = f"vanterel-old {st.st_dev} {st.st_ino} {fields[3].decode()}".ljust(63) + "\n"
        with open(os.path.join(folder, path.decode()), "r+b") as f:
            f.seek(len(content) - 64)
            f.write(line.encode())


def recovered(case, replay, outcome, programs, work, cache):
    """The watched files of a crash state once the next run has looked into the folder."""
    if outcome in cache:
        return cache[outcome]
    folder = tempfile.mkdtemp(dir=work)
    materialize(replay, outcome, folder)
    subprocess.run([fill(a, programs, folder) for a in case.recover],
                   cwd=os.path.join(folder, case.cwd), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    after = []
    for path in case.checks:
        target = os.path.join(folder, path)
        if os.path.isfile(target):
            with open(target, "rb") as f:
                after.append((path.encode(), f.read()))
        else:
            after.append((path.encode(), None))
    shutil.rmtree(folder)
    cache[outcome] = tuple(after)
    return cache[outcome]


def judge(case, replay, old, new, journal, programs=None, work=None, cache=None):
    """(states built, distinct states, broken states, the first fault) of one model. A case
    with a `recover` run is judged after that run, on each state written out for it."""
    watched = [p.encode() for p in case.checks]
    built = distinct = broken = 0
    first = None
    last = len(replay.ops)
    for k in range(last + 1):
        count, seen = outcomes(replay, k, watched, journal, everything=bool(case.recover))
        built += count
        distinct += len(seen)
        for outcome, times in seen.items():
            if case.recover:
                outcome = recovered(case, replay, outcome, programs, work, cache)
            view = {p: (c, new.get(p), old.get(p)) for p, c in outcome}
            faults = []
            for path, rule in case.checks.items():
                content, result, _ = view[path.encode()]
                fault = rule.check(content, result, k == last, view)
                if fault:
                    faults.append(f"{path}: {fault}")
            if faults:
                broken += times
                if first is None:
                    after = replay.ops[k - 1].call if k else "the start"
                    first = f"after {after}: " + "; ".join(faults)
    return built, distinct, broken, first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--start", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--case", action="append")
    parser.add_argument("--sensitivity", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the traces and folders")
    args = parser.parse_args()
    if shutil.which("strace") is None:
        print("SKIP: strace is not installed; the power-cut check needs it", flush=True)
        return 77
    if subprocess.run(["strace", "-qq", "-o", os.devnull, "true"]).returncode != 0:
        print("SKIP: strace cannot trace here (ptrace refused)", flush=True)
        return 77
    programs = {"cli": os.path.abspath(args.cli), "start": os.path.abspath(args.start),
                "password": os.path.abspath(args.password)}
    work = tempfile.mkdtemp(prefix="crash-")
    failed = False
    try:
        for case in cases():
            if args.case and case.name not in args.case:
                continue
            try:
                replay, old, new = record(case, programs, work)
            except Unreadable:
                print("SKIP: strace cannot read the names the program opens: it marks itself not"
                      " dumpable, which only root's tracer (CAP_SYS_PTRACE) can see past; run"
                      " the power-cut check as root", flush=True)
                return 77
            if args.sensitivity:
                failed |= not sensitivity(case, replay, old, new, programs, work)
                continue
            line = [f"{case.name:32}"]
            cache = {}
            for model, journal in MODELS:
                built, distinct, broken, first = judge(case, replay, old, new, journal,
                                                       programs, work, cache)
                line.append(f"{model}: {built} states ({distinct} distinct), {broken} broken")
                known = model in case.known_broken
                if broken:
                    print(f"  {case.name} ({model}{', known' if known else ''}): {first}")
                elif known:
                    print(f"  {case.name} ({model}): holds now; take it off KNOWN_BROKEN")
                failed |= bool(broken) != known
            print("  ".join(line), flush=True)
    finally:
        if args.keep:
            print("kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


def sensitivity(case, replay, old, new, programs, work):
    """Whether leaving out each flush of the run breaks more states than the run itself."""
    ops = replay.ops
    flushes = [i for i, op in enumerate(ops) if op.kind in ("flush", "everything")]
    cache = {}
    baseline = {m: judge(case, replay, old, new, journal, programs, work, cache)[2]
                for m, journal in MODELS}
    unseen = []
    for i in flushes:
        replay.ops = ops[:i] + ops[i + 1:]
        caught = [m for m, journal in MODELS
                  if judge(case, replay, old, new, journal, programs, work, cache)[2]
                  > baseline[m]]
        print(f"  {case.name}: without {ops[i].call}: broken under {', '.join(caught) or 'none'}")
        if not caught:
            unseen.append(ops[i].call)
    replay.ops = ops
    print(f"{case.name:32} {len(flushes) - len(unseen)} of {len(flushes)} flushes are seen when "
          "left out", flush=True)
    # A flush may be redundant (a later flush of the same folder covers it, a temporary that
    # is only read back from memory): but leaving out every one must be seen.
    return not flushes or len(unseen) < len(flushes)


if __name__ == "__main__":
    sys.exit(main())
