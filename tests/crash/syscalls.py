"""Reads what `strace -f -y -xx` recorded of a run into calls: the thread, the call's name, its
arguments as text and its result. Only what changes files or names matters to the replay, so
the rest (reads, the dynamic loader's opens) is traced away by `TRACED` beforehand."""

import os
import re

# Everything that creates, writes, names, removes or flushes a file, and what the replay needs
# to follow descriptors and the working folder across threads and children.
TRACED = ",".join([
    "open", "openat", "creat", "close", "dup", "dup2", "dup3", "fcntl", "lseek",
    "write", "pwrite64", "writev", "pwritev", "pwritev2",
    "ftruncate", "truncate", "fallocate", "copy_file_range", "sendfile", "ioctl",
    "link", "linkat", "rename", "renameat", "renameat2", "unlink", "unlinkat",
    "mkdir", "mkdirat", "rmdir", "symlink", "symlinkat",
    "fsync", "fdatasync", "sync_file_range", "sync", "syncfs",
    "chdir", "fchdir", "clone", "clone3", "fork", "vfork", "execve",
])


class Call:
    __slots__ = ("tid", "name", "args", "result", "error")

    def __init__(self, tid, name, args, result, error):
        self.tid, self.name, self.args, self.result, self.error = tid, name, args, result, error

    def __repr__(self):
        """The call with its names decoded and its data left out: `renameat(…, "out")`."""
        shown = []
        for arg in self.args:
            text = decode_string(arg)
            if text is None and "<" in arg:  # a descriptor: its number and its file's name
                path = decode_string('"' + arg.split("<", 1)[1].rsplit(">", 1)[0] + '"')
                shown.append(arg.split("<", 1)[0] + "<" + os.path.basename(path).decode(
                    errors="replace") + ">")
            elif text is None:
                shown.append(arg if len(arg) < 60 else "…")
            elif self.name.startswith(("write", "pwrite")):
                shown.append(f"<{len(text)} bytes>")
            else:
                shown.append('"' + text.decode(errors="replace") + '"')
        return f"{self.name}({', '.join(shown)}) = {self.result}"


_LINE = re.compile(r"^(\d+)\s+(.*)$")
_UNFINISHED = " <unfinished ...>"
_RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
_CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|\?|0x[0-9a-f]+)(.*)$", re.S)


def split_arguments(text):
    """The top-level arguments of a call: commas inside strings, braces, brackets or a
    descriptor's path annotation (`4<\\x2f...>`) do not split."""
    args, depth, start, i, quoted = [], 0, 0, 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "{[(<":
            depth += 1
        elif c in "}])>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    tail = text[start:].strip()
    if tail:
        args.append(tail)
    return args


def decode_string(arg):
    """The bytes of a string argument as `-xx` prints it ("\\x2f\\x74…"), None if not one.
    A string cut short by strace ends with `...`; the caller sees it as too short."""
    if not arg.startswith('"'):
        return None
    end = arg.rfind('"')
    body = arg[1:end]
    out = bytearray()
    i = 0
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            if nxt == "x":
                out.append(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            simple = {"n": 10, "t": 9, "r": 13, "v": 11, "f": 12, '"': 34, "\\": 92}
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            digits = re.match(r"[0-7]{1,3}", body[i + 1:])
            if digits:
                out.append(int(digits.group(0), 8))
                i += 1 + len(digits.group(0))
                continue
        out.append(ord(body[i]))
        i += 1
    return bytes(out)


def descriptor(arg):
    """The number of a descriptor argument (`4<…>`, `AT_FDCWD<…>`), AT_FDCWD as -100."""
    head = arg.split("<", 1)[0].strip()
    if head == "AT_FDCWD":
        return -100
    return int(head)


def number(arg):
    """An integer argument, or the integer inside `[…]` (an offset passed by address)."""
    arg = arg.strip()
    if arg.startswith("["):
        arg = arg[1:-1]
    if arg == "NULL":
        return None
    return int(arg, 0)


def read_calls(path):
    """The calls of a trace in the order they took effect: a call that a second thread
    interrupted is joined to its resumed part and counted where it finished, but a close where
    it started."""
    pending = {}
    calls = []
    with open(path, encoding="latin-1") as trace:
        for raw in trace:
            raw = raw.rstrip("\n")
            m = _LINE.match(raw)
            if not m:
                continue
            tid, rest = int(m.group(1)), m.group(2)
            if rest.startswith("+++") or rest.startswith("---"):
                continue
            if rest.endswith(_UNFINISHED):
                pending[tid] = rest[: -len(_UNFINISHED)]
                if rest.startswith("close("):
                    # Its number is free at once: another thread's open may take it before
                    # the close returns.
                    calls.append(Call(tid, "close", split_arguments(pending[tid][6:]), 0, None))
                    pending[tid] = None
                continue
            resumed = _RESUMED.match(rest)
            if resumed:
                started = pending.pop(tid, resumed.group(1) + "(")
                if started is None:
                    continue
                rest = started + resumed.group(2)
            call = _CALL.match(rest)
            if not call:
                continue
            name, args, result, tail = call.groups()
            error = None
            if result.startswith("-") and tail.strip():
                error = tail.strip().split()[0]
            value = None if result == "?" else int(result, 0)
            calls.append(Call(tid, name, split_arguments(args), value, error))
    return calls
