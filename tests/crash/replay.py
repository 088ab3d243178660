"""Replays a run's calls on a model of the folders under one root and turns them into the
operations that a crash may or may not have kept: names made, linked, renamed and removed in a
folder; blocks written and sizes set in a file; flushes. Calls outside the root are dropped.

The model starts from the files as they were before the run (`snapshot`); after the replay its
folders must hold what the real ones hold (`Replay.tree`), which checks the replay itself."""

import os
import stat

from syscalls import decode_string, descriptor, number

BLOCK = 4096


class Inode:
    def __init__(self, number, is_dir, data=b""):
        self.number = number
        self.is_dir = is_dir
        self.entries = {} if is_dir else None
        self.data = bytearray(data)


class Op:
    """One step a crash may keep or lose. kind is one of:
    name: ("create"|"link"|"unlink"|"rename"|"mkdir", folders, ...) changes names in `folders`;
    block: (inode, block number, the block's bytes after the write);
    size: (inode, size); flush: (inode, full) where full is an fsync, not an fdatasync;
    everything: sync() or syncfs()."""

    __slots__ = ("kind", "folders", "what", "inode", "block", "data", "size", "full", "call")

    def __init__(self, kind, **fields):
        self.kind = kind
        self.folders = ()
        self.what = None
        self.inode = None
        self.block = None
        self.data = None
        self.size = None
        self.full = False
        self.call = None
        for key, value in fields.items():
            setattr(self, key, value)


class Description:
    """An open file description: shared by dup() and by children, with its own offset."""

    def __init__(self, inode, append=False):
        self.inode, self.offset, self.append = inode, 0, append


class Replay:
    def __init__(self, root, cwd):
        self.root = os.path.realpath(root)
        self.next_number = 1
        self.inodes = {}
        self.ops = []
        self.real_to_model = {}
        self.top = self._snapshot(self.root)
        # What a crash falls back to: the folders and files as they were before the run.
        self.initial_entries = {n: dict(i.entries) for n, i in self.inodes.items() if i.is_dir}
        self.initial_data = {n: bytes(i.data) for n, i in self.inodes.items() if not i.is_dir}
        self.tables = {}  # thread -> its descriptor table (shared by threads of one process)
        self.cwds = {}
        self.first_cwd = os.path.realpath(cwd)

    # The folder as it is before the run.
    def _new(self, is_dir, data=b""):
        inode = Inode(self.next_number, is_dir, data)
        self.inodes[inode.number] = inode
        self.next_number += 1
        return inode

    def _snapshot(self, path):
        st = os.lstat(path)
        key = (st.st_dev, st.st_ino)
        if key in self.real_to_model:
            return self.real_to_model[key]  # a second hard link
        if stat.S_ISDIR(st.st_mode):
            inode = self._new(True)
            self.real_to_model[key] = inode
            for name in sorted(os.listdir(path)):
                inode.entries[name.encode()] = self._snapshot(os.path.join(path, name)).number
            return inode
        with open(path, "rb") as f:
            inode = self._new(False, f.read())
        self.real_to_model[key] = inode
        return inode

    def tree(self, inode=None, prefix=b""):
        """{relative path: content} of every file under the root as the model holds it."""
        inode = inode or self.top
        out = {}
        for name, number in inode.entries.items():
            child = self.inodes[number]
            path = prefix + name
            if child.is_dir:
                out.update(self.tree(child, path + b"/"))
            else:
                out[path] = bytes(child.data)
        return out

    # Paths.
    def _table(self, tid):
        return self.tables.setdefault(tid, {})

    def _cwd(self, tid):
        return self.cwds.get(tid, self.first_cwd)

    def _lookup_folder(self, tid, dirfd, path):
        """(folder inode or None, last name) of a path given to a call, or (None, None) when it
        lies outside the root."""
        if path.startswith(b"/proc/self/fd/") or path.startswith(b"/proc/"):
            return None, None
        if path.startswith(b"/"):
            base = b"/"
        elif dirfd == -100:
            base = self._cwd(tid).encode()
        else:
            held = self._table(tid).get(dirfd)
            if held is None or not held.inode.is_dir:
                return None, None
            base = None
            folder = held.inode
        if base is not None:
            full = os.path.normpath(os.path.join(base, path))
            root = self.root.encode()
            if full != root and not full.startswith(root + b"/"):
                return None, None
            rel = full[len(root):].strip(b"/")
            parts = rel.split(b"/") if rel else []
            folder = self.top
            if not parts:
                return folder, b"."  # the root itself
        else:
            parts = [p for p in path.split(b"/") if p and p != b"."]
            if not parts:
                return folder, b"."
        for part in parts[:-1]:
            number = folder.entries.get(part)
            if number is None or not self.inodes[number].is_dir:
                return None, None
            folder = self.inodes[number]
        return folder, parts[-1]

    def _resolve(self, tid, dirfd, path):
        """The inode a path names (its folder's own for "."), or None."""
        fd_link = self._proc_fd(tid, path)
        if fd_link is not None:
            return fd_link
        folder, name = self._lookup_folder(tid, dirfd, path)
        if folder is None:
            return None
        if name == b".":
            return folder
        number = folder.entries.get(name)
        return self.inodes[number] if number is not None else None

    def _proc_fd(self, tid, path):
        for prefix in (b"/proc/self/fd/", b"/proc/thread-self/fd/"):
            if path.startswith(prefix):
                held = self._table(tid).get(int(path[len(prefix):]))
                return held.inode if held else None
        parts = path.split(b"/")
        if len(parts) == 5 and parts[1] == b"proc" and parts[3] == b"fd" and parts[2].isdigit():
            held = self._table(int(parts[2])).get(int(parts[4]))
            return held.inode if held else None
        return None

    # Operations.
    def _emit(self, kind, call, **fields):
        self.ops.append(Op(kind, call=call, **fields))

    def _write(self, call, inode, offset, data):
        if inode is None or inode.is_dir or not data:
            return
        end = offset + len(data)
        grew = end > len(inode.data)
        if grew:
            inode.data.extend(b"\0" * (end - len(inode.data)))
        inode.data[offset:end] = data
        for block in range(offset // BLOCK, (end - 1) // BLOCK + 1):
            self._emit("block", call, inode=inode.number, block=block,
                       data=bytes(inode.data[block * BLOCK:(block + 1) * BLOCK]))
        if grew:
            self._emit("size", call, inode=inode.number, size=len(inode.data))

    def _truncate(self, call, inode, size):
        if inode is None or inode.is_dir:
            return
        old = len(inode.data)
        if size < old:
            del inode.data[size:]
            # The blocks cut off read as zeros once the file grows again.
            if size % BLOCK:
                block = size // BLOCK
                self._emit("block", call, inode=inode.number, block=block,
                           data=bytes(inode.data[block * BLOCK:]))
            for block in range((size + BLOCK - 1) // BLOCK, (old + BLOCK - 1) // BLOCK):
                self._emit("block", call, inode=inode.number, block=block, data=b"")
        else:
            inode.data.extend(b"\0" * (size - old))
        if size != old:
            self._emit("size", call, inode=inode.number, size=size)

    def _name(self, call, what, folders, *details):
        self._emit("name", call, what=(what,) + details, folders=tuple(f.number for f in folders))

    def apply(self, call):
        handler = getattr(self, "_do_" + call.name, None)
        if handler is None or call.result is None or call.result < 0:
            return
        handler(call, call.tid, call.args)

    def _open(self, call, tid, dirfd, path, flags):
        folder, name = self._lookup_folder(tid, dirfd, path)
        target = self._resolve(tid, dirfd, path)
        if "O_TMPFILE" in flags:
            inode = self._new(False) if target is not None else None
        elif target is None and "O_CREAT" in flags and folder is not None and name != b".":
            inode = self._new(False)
            folder.entries[name] = inode.number
            self._name(call, "create", [folder], name, inode.number)
        else:
            inode = target
            if inode is not None and "O_TRUNC" in flags and not inode.is_dir:
                self._truncate(call, inode, 0)
        table = self._table(tid)
        if inode is None:
            table.pop(call.result, None)
        else:
            table[call.result] = Description(inode, "O_APPEND" in flags)

    def _do_openat(self, call, tid, args):
        self._open(call, tid, descriptor(args[0]), decode_string(args[1]), args[2])

    def _do_open(self, call, tid, args):
        self._open(call, tid, -100, decode_string(args[0]), args[1])

    def _do_creat(self, call, tid, args):
        self._open(call, tid, -100, decode_string(args[0]), "O_CREAT|O_TRUNC")

    def _do_close(self, call, tid, args):
        self._table(tid).pop(descriptor(args[0]), None)

    def _dup_to(self, tid, old, new):
        table = self._table(tid)
        if old in table:
            table[new] = table[old]
        else:
            table.pop(new, None)

    def _do_dup(self, call, tid, args):
        self._dup_to(tid, descriptor(args[0]), call.result)

    _do_dup2 = _do_dup3 = _do_dup

    def _do_fcntl(self, call, tid, args):
        if args[1].startswith("F_DUPFD"):
            self._dup_to(tid, descriptor(args[0]), call.result)

    def _held(self, tid, arg):
        held = self._table(tid).get(descriptor(arg))
        return held

    def _do_lseek(self, call, tid, args):
        held = self._held(tid, args[0])
        if held:
            held.offset = call.result

    def _do_write(self, call, tid, args):
        held = self._held(tid, args[0])
        if not held:
            return
        data = decode_string(args[1])[: call.result]
        at = len(held.inode.data) if held.append else held.offset
        self._write(call, held.inode, at, data)
        held.offset = at + len(data)

    def _do_pwrite64(self, call, tid, args):
        held = self._held(tid, args[0])
        if held:
            self._write(call, held.inode, number(args[3]), decode_string(args[1])[: call.result])

    def _iov(self, text, count):
        data = b""
        for piece in text.split("iov_base=")[1:]:
            data += decode_string(piece[: piece.index('", iov_len') + 1])
        return data[:count]

    def _do_writev(self, call, tid, args):
        held = self._held(tid, args[0])
        if not held:
            return
        data = self._iov(args[1], call.result)
        at = len(held.inode.data) if held.append else held.offset
        self._write(call, held.inode, at, data)
        held.offset = at + len(data)

    def _do_pwritev(self, call, tid, args):
        held = self._held(tid, args[0])
        if held:
            self._write(call, held.inode, number(args[3]), self._iov(args[1], call.result))

    _do_pwritev2 = _do_pwritev

    def _do_ftruncate(self, call, tid, args):
        held = self._held(tid, args[0])
        if held:
            self._truncate(call, held.inode, number(args[1]))

    def _do_truncate(self, call, tid, args):
        self._truncate(call, self._resolve(tid, -100, decode_string(args[0])), number(args[1]))

    def _do_fallocate(self, call, tid, args):
        held = self._held(tid, args[0])
        if held and "KEEP_SIZE" not in args[1] and "PUNCH" not in args[1]:
            end = number(args[2]) + number(args[3])
            if end > len(held.inode.data):
                self._truncate(call, held.inode, end)

    def _copy(self, call, tid, source_arg, source_at, target_arg, target_at):
        source, target = self._held(tid, source_arg), self._held(tid, target_arg)
        if not target:
            return
        start = source.offset if source_at is None else source_at
        data = bytes(source.inode.data[start:start + call.result]) if source else None
        if data is None or len(data) != call.result:
            raise ValueError(f"a copy from outside the root into it: {call}")
        at = target.offset if target_at is None else target_at
        self._write(call, target.inode, at, data)
        if source_at is None:
            source.offset += call.result
        if target_at is None:
            target.offset = at + call.result

    def _do_copy_file_range(self, call, tid, args):
        self._copy(call, tid, args[0], number(args[1]), args[2], number(args[3]))

    def _do_sendfile(self, call, tid, args):
        self._copy(call, tid, args[1], number(args[2]), args[0], None)

    def _do_ioctl(self, call, tid, args):
        if args[1] == "FICLONE":
            target, source = self._held(tid, args[0]), self._held(tid, args[2])
            if target:
                self._truncate(call, target.inode, 0)
                self._write(call, target.inode, 0, bytes(source.inode.data))

    def _link(self, call, tid, inode, dirfd, path):
        folder, name = self._lookup_folder(tid, dirfd, path)
        if folder is None or inode is None:
            return
        folder.entries[name] = inode.number
        self._name(call, "link", [folder], name, inode.number)

    def _do_linkat(self, call, tid, args):
        old = decode_string(args[1])
        if "AT_EMPTY_PATH" in args[4] and old == b"":
            held = self._held(tid, args[0])
            inode = held.inode if held else None
        else:
            inode = self._resolve(tid, descriptor(args[0]), old)
        self._link(call, tid, inode, descriptor(args[2]), decode_string(args[3]))

    def _do_link(self, call, tid, args):
        self._link(call, tid, self._resolve(tid, -100, decode_string(args[0])), -100,
                   decode_string(args[1]))

    def _rename(self, call, tid, olddir, old, newdir, new, flags=""):
        source, old_name = self._lookup_folder(tid, olddir, old)
        target, new_name = self._lookup_folder(tid, newdir, new)
        if source is None or target is None:
            if source is not None or target is not None:
                raise ValueError(f"a rename across the root's edge: {call}")
            return
        moving = source.entries.pop(old_name)
        if "RENAME_EXCHANGE" in flags:
            source.entries[old_name] = target.entries[new_name]
        target.entries[new_name] = moving
        self._name(call, "rename", [source, target], old_name, new_name, "RENAME_EXCHANGE" in flags)

    def _do_renameat2(self, call, tid, args):
        self._rename(call, tid, descriptor(args[0]), decode_string(args[1]),
                     descriptor(args[2]), decode_string(args[3]), args[4] if len(args) > 4 else "")

    _do_renameat = _do_renameat2

    def _do_rename(self, call, tid, args):
        self._rename(call, tid, -100, decode_string(args[0]), -100, decode_string(args[1]))

    def _unlink(self, call, tid, dirfd, path):
        folder, name = self._lookup_folder(tid, dirfd, path)
        if folder is not None and name in folder.entries:
            del folder.entries[name]
            self._name(call, "unlink", [folder], name)

    def _do_unlinkat(self, call, tid, args):
        self._unlink(call, tid, descriptor(args[0]), decode_string(args[1]))

    def _do_unlink(self, call, tid, args):
        self._unlink(call, tid, -100, decode_string(args[0]))

    _do_rmdir = _do_unlink

    def _mkdir(self, call, tid, dirfd, path):
        folder, name = self._lookup_folder(tid, dirfd, path)
        if folder is not None:
            inode = self._new(True)
            folder.entries[name] = inode.number
            self._name(call, "mkdir", [folder], name, inode.number)

    def _do_mkdirat(self, call, tid, args):
        self._mkdir(call, tid, descriptor(args[0]), decode_string(args[1]))

    def _do_mkdir(self, call, tid, args):
        self._mkdir(call, tid, -100, decode_string(args[0]))

    def _do_fsync(self, call, tid, args):
        held = self._held(tid, args[0])
        if held:
            self._emit("flush", call, inode=held.inode.number, full=call.name == "fsync")

    _do_fdatasync = _do_fsync

    def _do_sync(self, call, tid, args):
        self._emit("everything", call)

    _do_syncfs = _do_sync

    def _do_chdir(self, call, tid, args):
        path = decode_string(args[0])
        self.cwds[tid] = os.path.normpath(os.path.join(self._cwd(tid).encode(), path)).decode()

    def _do_fchdir(self, call, tid, args):
        pass  # not used by the programs traced

    def _do_clone(self, call, tid, args):
        child = call.result
        text = ",".join(args)
        self.cwds[child] = self._cwd(tid)
        if "CLONE_FILES" in text:
            self.tables[child] = self._table(tid)
        else:
            self.tables[child] = dict(self._table(tid))

    _do_clone3 = _do_fork = _do_vfork = _do_clone
