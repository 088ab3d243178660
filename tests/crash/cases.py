"""The runs whose power cuts are checked, and what must hold after each cut.

A case prepares a folder, names the run, and lists the files to check with a rule each:
- Replaced(old): an existing destination, byte-exact old or new at every cut;
- Created(): a new file, absent or complete;
- KeyFor(outputs): a key file, whole wherever one of `outputs` is complete under its name;
- Digest(allowed, absent_ok): a password file, one of `allowed` (absent only where allowed).
At the last cut, after the run reported success, every output and key must be new."""

import hashlib
import os


class Replaced:
    def __init__(self, old):
        self.old = old

    def check(self, content, new, final, outcome):
        if content == new or (content == self.old and not final):
            return None
        return describe(content, new, self.old)


class Created:
    def check(self, content, new, final, outcome):
        if content == new or (content is None and not final):
            return None
        return describe(content, new, None)


class KeyFor:
    def __init__(self, *outputs):
        self.outputs = [o.encode() for o in outputs]

    def check(self, content, new, final, outcome):
        done = [o for o in self.outputs if outcome[o][0] == outcome[o][1]
                and outcome[o][0] != outcome[o][2]]
        if content == new or (not final and not done):
            return None
        reason = describe(content, new, None)
        return reason + (f" while {done[0].decode()} is complete" if done else "")


class Digest:
    def __init__(self, allowed, absent_ok=False):
        self.allowed, self.absent_ok = allowed, absent_ok

    def check(self, content, new, final, outcome):
        if content == new or (content is None and self.absent_ok):
            return None
        if content in self.allowed and not final:
            return None
        return describe(content, new, None)


def describe(content, new, old):
    if content is None:
        return "missing"
    if content == b"<folder>":
        return "a folder"
    if old is not None and len(content) == len(old) and content != old and content != new:
        return f"{len(content)} bytes, neither old nor new"
    return f"{len(content)} bytes, not the {len(new)} of the result"


def pattern(size, seed):
    out = bytearray()
    block = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{block}".encode()).digest()
        block += 1
    return bytes(out[:size])


def write(root, name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def digest_file(password, letters=b"abc"):
    return hashlib.md5(password.encode()).hexdigest().encode() + letters


class Case:
    """name, the run (`argv` with {cli}, {start} and {password} for the programs, started in
    `cwd` under the root), what to check, and how to prepare the folder."""

    def __init__(self, name, argv, checks, prepare, cwd="", env=None, before=None,
                 recover=None):
        self.name, self.argv, self.checks, self.prepare = name, argv, checks, prepare
        self.cwd, self.env, self.before = cwd, env or {}, before
        # The next run into the folder, after which each state is judged (see check.py).
        self.recover = recover
        self.known_broken = KNOWN_BROKEN.get(name, ())


# The models under which a case still breaks, each with what it waits for. A case listed that
# holds fails the check too, so that the list stays true.
KNOWN_BROKEN = {}


SOURCE = pattern(10000, "source")


def single_file(root):
    write(root, "src", SOURCE)


def over(size, links):
    def prepare(root):
        single_file(root)
        write(root, "dst", pattern(size, "old"))
        for extra in range(1, links):
            os.link(os.path.join(root, "dst"), os.path.join(root, f"dst{extra + 1}"))
    return prepare


def two_members(root):
    write(root, "a", pattern(9000, "a"))
    write(root, "b", pattern(5000, "b"))


def old_members(root):
    two_members(root)
    write(root, "m1", pattern(3000, "old m1"))
    write(root, "m2", pattern(12000, "old m2"))


OLD_DIGEST = digest_file("старый")
TEMPLATE = digest_file("1234", b"xyz")


def installation(root):
    write(root, "share/md5", TEMPLATE)


def changing_password(root):
    write(root, "md5", OLD_DIGEST)


# A file copied into in place is whole only once the next run that looks into its folder has
# put back an old content that a cut copy left kept aside: here one that reads the file.
NEXT_RUN = ["{cli}", "list", "dst"]


def cases():
    encrypt = ["{cli}", "encrypt", "--key-out"]
    pack_first = ["{cli}", "pack", "--key-out", "key", "arch", "a", "b"]
    return [
        Case("encrypt-new", encrypt + ["key", "src", "out"],
             {"out": Created(), "key": KeyFor("out")}, single_file),
        Case("encrypt-new-key-elsewhere", encrypt + ["../keys/key", "src", "out"],
             {"data/out": Created(), "keys/key": KeyFor("data/out")},
             lambda root: (write(root, "data/src", SOURCE), os.mkdir(os.path.join(root, "keys"))),
             cwd="data"),
        Case("encrypt-over-one-link", encrypt + ["key", "src", "dst"],
             {"dst": Replaced(pattern(7000, "old")), "key": KeyFor("dst")}, over(7000, 1)),
        Case("encrypt-over-two-links-shorter", encrypt + ["key", "src", "dst"],
             {"dst": Replaced(pattern(6000, "old")), "dst2": Replaced(pattern(6000, "old")),
              "key": KeyFor("dst")}, over(6000, 2), recover=NEXT_RUN),
        Case("encrypt-over-two-links-longer", encrypt + ["key", "src", "dst"],
             {"dst": Replaced(pattern(14000, "old")), "dst2": Replaced(pattern(14000, "old")),
              "key": KeyFor("dst")}, over(14000, 2), recover=NEXT_RUN),
        Case("pack", pack_first, {"arch": Created(), "key": KeyFor("arch")}, two_members),
        Case("unpack-over-existing", ["{cli}", "unpack", "--key-file", "key", "arch", "m1", "m2"],
             {"m1": Replaced(pattern(3000, "old m1")), "m2": Replaced(pattern(12000, "old m2"))},
             old_members, before=pack_first),
        Case("unpack-new", ["{cli}", "unpack", "--key-file", "key", "arch", "m1", "m2"],
             {"m1": Created(), "m2": Created()}, two_members, before=pack_first),
        Case("password-change", ["{password}", "новый", "md5"],
             {"md5": Digest([OLD_DIGEST])}, changing_password),
        Case("first-start", ["{start}"],
             {"home/vanterel/md5": Digest([TEMPLATE], absent_ok=True)}, installation,
             env={"VANTEREL_BIN": "/bin/true", "VANTEREL_HOME": "{root}/home/vanterel",
                  "VANTEREL_PASSWORD_TEMPLATE": "{root}/share/md5"}),
    ]
