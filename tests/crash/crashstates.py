"""The states a power cut may leave after any prefix of a run's operations.

The persistence model, stated once (conservative for ext4 with its default mount options):
- A file's written blocks may be lost block by block, in any subset, until the file is flushed
  (fsync or fdatasync); of several writes to one block since the last flush any prefix may
  have reached the disk. Its size likewise: any size it had since the last flush.
  sync_file_range makes nothing durable.
- The names of a folder (a file created, linked, renamed or removed in it) reach the disk in
  the order they were made, any prefix of them, and all that precede the folder's last flush.
  A file's flush does not carry its name, nor one folder's flush another's names; a rename
  between two folders counts in both.
- sync() and syncfs() make everything durable.
- Journal-less (ext2, ext4 without a journal): besides, an inode that got a name (created or
  linked) and was not fsynced after that may never have reached the disk, and the file-system
  check then clears every name that points to it. fdatasync does not write it.

Bounding the states: the folders' prefixes and the cleared inodes are enumerated in full (a
run makes a few dozen names at most). The blocks and sizes are enumerated in full for the
files that the checked names reach, up to `FULL_LIMIT` combinations; beyond that a fixed set
is taken: every unit at its oldest and at its newest choice, each unit alone varied from those
two, and `SAMPLES` combinations drawn with a fixed seed."""

import itertools
import random

from replay import BLOCK

FULL_LIMIT = 1024
SAMPLES = 256


class Point:
    """What is durable and what is open to chance after the first `k` operations."""

    def __init__(self, replay, k, journal=True):
        self.replay = replay
        ops = replay.ops[:k]
        self.ops = ops
        everything = max((i for i, op in enumerate(ops) if op.kind == "everything"), default=-1)
        flushed, full_flush = {}, {}
        for i, op in enumerate(ops):
            if op.kind == "flush":
                flushed[op.inode] = i
                if op.full:
                    full_flush[op.inode] = i
        self.names = {}  # folder -> indices of its name operations
        for i, op in enumerate(ops):
            if op.kind == "name":
                for folder in op.folders:
                    self.names.setdefault(folder, []).append(i)
        self.folder_choices = []
        for folder, indices in sorted(self.names.items()):
            last = max(flushed.get(folder, -1), everything)
            forced = sum(1 for i in indices if i < last)
            self.folder_choices.append((folder, range(forced, len(indices) + 1)))
        self.units = {}  # (inode, block) or (inode, "size") -> operation indices
        for i, op in enumerate(ops):
            if op.kind == "block":
                self.units.setdefault((op.inode, op.block), []).append(i)
            elif op.kind == "size":
                self.units.setdefault((op.inode, "size"), []).append(i)
        self.unit_forced = {}
        for unit, indices in self.units.items():
            last = max(flushed.get(unit[0], -1), everything)
            self.unit_forced[unit] = sum(1 for i in indices if i < last)
        self.clearable = []
        if not journal:
            named = {}
            for i, op in enumerate(ops):
                if op.kind == "name" and op.what[0] in ("create", "link", "mkdir"):
                    named[op.what[-1]] = i
            for inode, i in sorted(named.items()):
                if max(full_flush.get(inode, -1), everything) < i:
                    self.clearable.append(inode)

    def name_states(self):
        """Every folder tree a crash may leave: {folder: {name: inode}}."""
        folders = [f for f, _ in self.folder_choices]
        for prefixes in itertools.product(*(r for _, r in self.folder_choices)):
            kept = dict(zip(folders, prefixes))
            base = {n: dict(e) for n, e in self.replay.initial_entries.items()}
            position = {f: 0 for f in folders}
            for i, op in enumerate(self.ops):
                if op.kind != "name":
                    continue
                applies = all(position[f] < kept[f] for f in op.folders)
                for f in op.folders:
                    position[f] += 1
                if applies:
                    self._apply_name(base, op)
            for cleared in self._subsets(self.clearable):
                if cleared:
                    state = {n: {k: v for k, v in e.items() if v not in cleared}
                             for n, e in base.items()}
                else:
                    state = base
                yield state

    @staticmethod
    def _subsets(items):
        for r in range(len(items) + 1):
            yield from (set(c) for c in itertools.combinations(items, r))

    @staticmethod
    def _apply_name(tree, op):
        what = op.what
        if what[0] in ("create", "link", "mkdir"):
            tree.setdefault(op.folders[0], {})[what[1]] = what[2]
            if what[0] == "mkdir":
                tree.setdefault(what[2], {})
        elif what[0] == "unlink":
            tree.get(op.folders[0], {}).pop(what[1], None)
        elif what[0] == "rename":
            source, target = tree.setdefault(op.folders[0], {}), tree.setdefault(op.folders[1], {})
            if what[1] not in source:
                return
            moving = source.pop(what[1])
            if what[3] and what[2] in target:
                source[what[1]] = target[what[2]]
            target[what[2]] = moving

    def data_choices(self, inodes):
        """Every (or, beyond FULL_LIMIT, a fixed sample of) choice of how far each block and
        size of `inodes` got: {unit: how many of its operations reached the disk}."""
        units = [u for u in sorted(self.units, key=str) if u[0] in inodes]
        ranges = [range(self.unit_forced[u], len(self.units[u]) + 1) for u in units]
        total = 1
        for r in ranges:
            total *= len(r)
        if total <= FULL_LIMIT:
            for combo in itertools.product(*ranges):
                yield dict(zip(units, combo))
            return
        low = [r[0] for r in ranges]
        high = [r[-1] for r in ranges]
        seen = set()
        picks = [low, high]
        for j, r in enumerate(ranges):
            for value in r:
                for base in (low, high):
                    pick = list(base)
                    pick[j] = value
                    picks.append(pick)
        rng = random.Random(20270103)
        for _ in range(SAMPLES):
            picks.append([rng.choice(r) for r in ranges])
        for pick in picks:
            key = tuple(pick)
            if key not in seen:
                seen.add(key)
                yield dict(zip(units, pick))

    def content(self, inode, choice):
        """The bytes of file `inode` under a data choice."""
        initial = self.replay.initial_data.get(inode, b"")
        size_ops = self.units.get((inode, "size"), [])
        taken = choice.get((inode, "size"), len(size_ops))
        size = self.ops[size_ops[taken - 1]].size if taken else len(initial)
        out = bytearray()
        for block in range((size + BLOCK - 1) // BLOCK):
            indices = self.units.get((inode, block), [])
            taken = choice.get((inode, block), len(indices))
            data = self.ops[indices[taken - 1]].data if taken else initial[block * BLOCK:(block + 1) * BLOCK]
            out += data.ljust(BLOCK, b"\0")
        return bytes(out[:size])


def resolve(replay, tree, path):
    """The inode that a path relative to the root names in a folder tree, or None."""
    inode = replay.top.number
    for part in path.split(b"/"):
        entries = tree.get(inode)
        if entries is None or part not in entries:
            return None
        inode = entries[part]
    return inode


def all_files(replay, tree, inode=None, prefix=b""):
    """Every path of a file in a folder tree."""
    inode = replay.top.number if inode is None else inode
    paths = []
    for name, number in tree.get(inode, {}).items():
        if replay.inodes[number].is_dir:
            paths += all_files(replay, tree, number, prefix + name + b"/")
        else:
            paths.append(prefix + name)
    return paths


def outcomes(replay, k, watched, journal, everything=False):
    """(states built, {outcome: count}) at point k: each outcome maps every watched path to
    its content, or None where the name is missing. With `everything`, every file of the
    folder is in it, with the model's inode of each (files linked twice share one)."""
    point = Point(replay, k, journal)
    built = 0
    seen = {}
    for tree in point.name_states():
        paths = sorted(set(watched) | set(all_files(replay, tree))) if everything else watched
        reached = {path: resolve(replay, tree, path) for path in paths}
        files = {i for i in reached.values() if i is not None and not replay.inodes[i].is_dir}
        for choice in point.data_choices(files):
            built += 1
            outcome = tuple(
                (path, None if i is None else
                 (b"<folder>" if replay.inodes[i].is_dir else point.content(i, choice)))
                + ((i,) if everything else ())
                for path, i in reached.items())
            seen[outcome] = seen.get(outcome, 0) + 1
    return built, seen
