#!/usr/bin/python3
"""Walks every window of the desktop program through AT-SPI, the interface screen readers use,
on a display and an accessibility bus of its own, pressing buttons and filling boxes as a
screen reader's user would. Every object a window shows must have a role and a Russian name;
the windows must read as windows, the key box as the key; status changes and progress must
arrive as events.

Usage: atspi_windows.py BUS_LAUNCHER PROGRAM PASSWORD_FILE PASSWORD
Exits 0 when every check holds, 1 with the failed checks listed.
"""

import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

LAUNCHER, PROGRAM, PASSWORD_FILE, PASSWORD = sys.argv[1:5]
CYRILLIC = re.compile("[А-Яа-яЁё]")
failures = []
children = []


def fail(message):
    print("FAIL:", message, flush=True)
    failures.append(message)


def start(argv, **kwargs):
    process = subprocess.Popen(argv, start_new_session=True, **kwargs)
    children.append(process)
    return process


def stop_children():
    for process in reversed(children):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for process in reversed(children):
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def displays_in_use():
    """The X displays whose sockets are open, the abstract ones included: those are shared with
    every chroot on the machine, whose lock files are not seen here."""
    used = set()
    try:
        with open("/proc/net/unix") as table:
            for line in table:
                found = re.search(r"/tmp/\.X11-unix/X(\d+)$", line.strip())
                if found:
                    used.add(int(found.group(1)))
    except OSError:
        pass
    return used


def start_display():
    """An X server of its own on a display nobody else uses; returns its display name."""
    used = displays_in_use()
    for number in random.sample(range(100, 30000), 20):
        if number in used or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        # The server writes its display's number to this pipe once it takes connections; a
        # socket file alone may be one left behind by a server that was killed. -noreset: by
        # default the server resets when its last client leaves, and drops every client still
        # connecting then; the bus launcher connects only to leave its address on the display,
        # so the program, started meanwhile, could find its connection closed at its start.
        ready_read, ready_write = os.pipe()
        server = start(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                        "-noreset", "-displayfd", str(ready_write)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(ready_write,))
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            readable, _, _ = select.select([ready], [], [], 10)
            said = ready.readline().strip() if readable else ""
        if server.poll() is None and said == str(number):
            return f":{number}"
    raise RuntimeError("Xvfb did not start")


def start_session_bus():
    """A D-Bus session bus of its own; returns its address."""
    process = start(["dbus-daemon", "--session", "--nofork", "--print-address"],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = process.stdout.readline().strip()
    if not address:
        raise RuntimeError("dbus-daemon did not start")
    return address


class Timeout(Exception):
    pass


def pump(seconds=0.0):
    """Lets the events that have arrived reach their listeners, for `seconds` at least."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def wait_for(what, condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        try:
            result = condition()
        except Exception:  # an object that went away meanwhile: ask again
            result = None
        if result:
            return result
        time.sleep(0.05)
    raise Timeout(what)


def showing(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def children_of(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield child


def shown_descendants(acc):
    for child in children_of(acc):
        if showing(child):
            yield child
            yield from shown_descendants(child)


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1)


def describe(acc):
    return f"{acc.getRoleName()} «{acc.name}»"


def window_named(app, name):
    """The window shown under `name`; failing that, the one window shown, with a failure."""
    def find():
        for window in children_of(app):
            if window.name == name and showing(window):
                return window
        return None
    try:
        return wait_for(f"window «{name}»", find, seconds=10)
    except Timeout:
        shown = [window for window in children_of(app) if showing(window)]
        if len(shown) != 1:
            raise
        fail(f"the window «{name}» reads as {describe(shown[0])}")
        return shown[0]


def control(window, role, name):
    """The control of `role` (or any of a tuple of roles) named `name` that `window` shows."""
    roles = role if isinstance(role, tuple) else (role,)

    def find():
        for acc in shown_descendants(window):
            if acc.getRoleName() in roles and acc.name == name:
                return acc
        return None
    return wait_for(f"{role} «{name}» in «{window.name}»", find)


def press(window, name):
    acc = control(window, "push button", name)
    acc.queryAction().doAction(0)


def fill(window, name, text, told=None):
    """Fills the box `name` with `text`, which it is to give back as `told` (a key digit by
    digit), or as it is."""
    acc = control(window, ("text", "password text"), name)
    acc.queryEditableText().setTextContents(text)
    if acc.getRoleName() != "password text":  # which never tells what it holds
        wait_for(f"«{name}» filled", lambda: text_of(acc) == (told or text))


# What a window shows that is content rather than a control: the About list's lines.
CONTENT_ROLES = {"list item"}


def check_window(window, step):
    """The window reads as a window with a Russian name, and so does every control it shows."""
    where = f"«{window.name}», {step}"
    if window.getRoleName() not in ("frame", "dialog", "alert"):
        fail(f"{where}: the window reads as «{window.getRoleName()}», not as a window")
    if not CYRILLIC.search(window.name or ""):
        fail(f"{where}: the window has no Russian name: «{window.name}»")
    for acc in shown_descendants(window):
        role = acc.getRoleName()
        if role in ("unknown", "invalid", "redundant object"):
            fail(f"{where}: {describe(acc)} has no role")
        if role in CONTENT_ROLES:
            continue
        if not CYRILLIC.search(acc.name or ""):
            fail(f"{where}: {describe(acc)} has no Russian name")


class Events:
    """The events screen readers follow: text and value changes, renamed objects."""

    KINDS = ("object:text-changed", "object:property-change:accessible-value",
             "object:property-change:accessible-name")

    def __init__(self):
        import pyatspi
        self.seen = []
        pyatspi.Registry.registerEventListener(self.record, *self.KINDS)

    def record(self, event):
        try:
            self.seen.append((event.type, event.source.getRoleName(), event.source.name,
                              str(event.any_data)))
        except Exception:  # the object went away meanwhile
            pass

    def take(self):
        pump(0.3)
        seen, self.seen = self.seen, []
        return seen


def check_events(events, where, expected):
    """`expected`: (what, test of one event) pairs, each to be met by some event."""
    for what, test in expected:
        if not any(test(*event) for event in events):
            fail(f"{where}: no event for {what}; seen: {events[:12]}")


def status_shows(text):
    return (f"the status «{text}»",
            lambda kind, role, name, data: kind.startswith("object:text-changed:insert")
            and name == "Состояние" and text in data)


PROGRESS = ("progress",
            lambda kind, role, name, data: kind.startswith("object:property-change:accessible-value")
            and role == "progress bar")


def check_key_told(events, where, name):
    """The reports of the key's box `name` tell its key digit by digit, and never as a number."""
    told = [data for kind, role, box, data in events
            if kind.startswith("object:text-changed:insert") and box == name]
    if not any(re.fullmatch("[0-8]( [0-8]){5}", data) for data in told):
        fail(f"{where}: the box «{name}» did not report its key digit by digit: {told}")
    for data in told:
        if re.search(r"\d{4}", data):
            fail(f"{where}: the box «{name}» reported its key as a number: «{data}»")


def dialog(app, what):
    """The message box the program shows now: a question or an error."""
    def find():
        for window in children_of(app):
            if window.getRoleName() in ("dialog", "alert") and showing(window):
                return window
        return None
    return wait_for(what, find)


def unlock(window, events):
    check_window(window, "the password gate")
    box = control(window, "password text", "Пароль")
    if not box.description.startswith("По умолчанию"):
        fail(f"«{window.name}»: the password box is not described by its hint: «{box.description}»")
    events.take()
    fill(window, "Пароль", PASSWORD)
    check_password_kept(window, box, events.take())
    press(window, "Проверить пароль")
    control(window, "text", "Состояние")


def check_password_kept(window, box, events):
    """Nothing a screen reader hears of a password box tells what was typed into it: not its
    text, its value, its name, nor the events of its changes. (Its description is the hint,
    which tells the default password to everybody.)"""
    told = [text_of(box), box.name]
    try:
        told.append(str(box.queryValue().currentValue))
    except NotImplementedError:
        pass
    told += [data for kind, role, name, data in events if role == "password text"]
    if not any(role == "password text" for kind, role, name, data in events):
        fail(f"«{window.name}»: typing a password sent no event at all")
    for said in told:
        if any(character in said for character in PASSWORD):
            fail(f"«{window.name}»: the password box tells what was typed: «{said}»")


def check_retyped(window, name):
    """The box `name` has its whole text selected, to be typed again. (Which control has the
    focus this display cannot tell: with no window manager no window is ever active.)"""
    text = control(window, "text", name).queryText()
    wait_for(f"«{name}» selected", lambda: text.getNSelections() == 1
             and text.getSelection(0) == (0, text.characterCount))


MENU = "Главное меню Vanterel"


def from_menu(app, name):
    """Opens the window of the menu's button `name`, which is the window's name too."""
    press(window_named(app, MENU), name)
    return window_named(app, name)


def shown_key(box):
    """The six-digit key that `box` shows, once it shows one. A screen reader gets it digit by
    digit («7 1 8 3 0 2»), never as one number."""
    told = wait_for("the key", lambda: text_of(box))
    if not re.fullmatch("[0-8]( [0-8]){5}", told):
        fail(f"{describe(box)} gives its key as «{told}», not digit by digit")
    if box.queryText().characterCount != len(told):
        fail(f"{describe(box)} counts {box.queryText().characterCount} characters in «{told}»")
    return told.replace(" ", "")


def walk(app, folder):
    events = Events()
    check_window(window_named(app, MENU), "the menu")

    about = from_menu(app, "О программе")
    check_window(about, "shown")
    press(about, "Назад")

    change = from_menu(app, "Изменить пароль")
    check_window(change, "the old password")
    old = control(change, "password text", "Старый пароль")
    events.take()
    fill(change, "Старый пароль", PASSWORD)
    check_password_kept(change, old, events.take())
    press(change, "Проверить пароль")
    control(change, "password text", "Новый пароль")
    check_window(change, "the new password")
    press(change, "Назад")

    source = os.path.join(folder, "source")
    with open(source, "wb") as f:
        f.write(os.urandom(1 << 16) * 256)  # 16 MiB: a pass of several blocks
    crypt = from_menu(app, "Зашифровать файл")
    unlock(crypt, events)
    check_window(crypt, "the source and destination")
    press(crypt, "Зашифровать")  # nothing named: an error
    error = dialog(app, "the error dialog")
    check_window(error, "an error")
    press(error, "Продолжить")
    wait_for("the error dialog gone", lambda: not showing(error))
    # A source that is not there: once the error is read, its box has the path selected, for
    # the user to type it again.
    fill(crypt, "Исходный файл", source + ".missing")
    fill(crypt, "Зашифрованный файл", source + ".enc")
    press(crypt, "Зашифровать")
    error = dialog(app, "the error for the missing source")
    press(error, "Продолжить")
    wait_for("the error dialog gone", lambda: not showing(error))
    check_retyped(crypt, "Исходный файл")
    fill(crypt, "Исходный файл", source)
    fill(crypt, "Зашифрованный файл", source + ".enc")
    events.take()
    press(crypt, "Зашифровать")
    key = shown_key(control(crypt, "text", "Ключ"))
    check_window(crypt, "the key shown")
    seen = events.take()
    check_events(seen, "«Зашифровать файл»",
                 [status_shows("Выполнение"), status_shows("Успешно"), PROGRESS])
    check_key_told(seen, "«Зашифровать файл»", "Ключ")
    press(crypt, "Назад")

    uncrypt = from_menu(app, "Расшифровать файл")
    unlock(uncrypt, events)
    check_window(uncrypt, "the file and key")
    fill(uncrypt, "Зашифрованный файл", source + ".enc")
    events.take()
    fill(uncrypt, "Ключ расшифровки", key, " ".join(key))
    check_key_told(events.take(), "«Расшифровать файл»", "Ключ расшифровки")
    fill(uncrypt, "Расшифрованный файл", source + ".dec")
    events.take()
    press(uncrypt, "Расшифровать")
    wait_for("the decrypted file", lambda: text_of(control(uncrypt, "text", "Состояние")) == "Успешно")
    check_events(events.take(), "«Расшифровать файл»", [status_shows("Успешно")])
    press(uncrypt, "Назад")

    archive = os.path.join(folder, "archive")
    with open(archive, "wb") as f:
        f.write(b"an older file")
    pack = from_menu(app, "Зашифровать архив")
    unlock(pack, events)
    check_window(pack, "the first file")
    fill(pack, "Исходный файл", source)
    fill(pack, "Зашифрованный архив", archive)
    press(pack, "Начать шифрование")
    replace = dialog(app, "the question before replacing a file")
    check_window(replace, "replacing a file")
    press(replace, "Заменить")
    control(pack, "push button", "Закончить шифрование")
    check_window(pack, "a member written")
    # Leaving the program now would lose the archive: it asks, and staying keeps it.
    press(pack, "Назад")
    press(window_named(app, MENU), "Выход")
    leave = dialog(app, "the question before leaving")
    check_window(leave, "leaving with the archive unfinished")
    press(leave, "Остаться")
    pack = from_menu(app, "Зашифровать архив")
    events.take()
    press(pack, "Закончить шифрование")
    archive_key = shown_key(control(pack, "text", "Ваш ключ"))
    check_key_told(events.take(), "«Зашифровать архив»", "Ваш ключ")
    check_window(pack, "the key shown")
    press(pack, "Назад")

    unpack = from_menu(app, "Расшифровать архив")
    unlock(unpack, events)
    check_window(unpack, "the archive")
    fill(unpack, "Зашифрованный архив", archive)
    press(unpack, "Расшифровать")
    control(unpack, "text", "Имя файла")
    check_window(unpack, "the first member")
    fill(unpack, "Ключ", archive_key, " ".join(archive_key))
    fill(unpack, "Имя файла", source + ".member")
    press(unpack, "Продолжить")
    wait_for("the member", lambda: os.path.exists(source + ".member")
             and os.path.getsize(source + ".member") == os.path.getsize(source))
    # The member's file is whole before the window has looked for the next member: until it
    # says so, leaving it would ask first.
    wait_for("the archive's end", lambda: text_of(control(unpack, "text", "Состояние")) == "Успешно")
    press(unpack, "Назад")

    uncrypt = from_menu(app, "Расшифровать файл")
    check_answers_during_pass(uncrypt, folder)


# How long a screen reader may wait for an answer while a pass runs.
LONGEST_ANSWER = 0.050


def accessibility_bus():
    """A connection of its own to the accessibility bus, for questions asked as they are."""
    from gi.repository import Gio
    address = subprocess.run(
        ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
        capture_output=True, text=True, check=True).stdout.strip()
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def check_answers_during_pass(uncrypt, folder):
    """The program answers its screen reader at once while a pass runs and writes as fast as
    the disk takes it, up to the pass's end and its file's saving. The questions go straight
    over the bus: the accessibility library's own calls also wait for the events it hands to
    this script's listeners, which would measure this script."""
    from gi.repository import GLib
    bus = accessibility_bus()
    source = os.path.join(folder, "large")
    with open(source, "wb") as f:
        f.truncate(768 << 20)
    fill(uncrypt, "Зашифрованный файл", source)
    fill(uncrypt, "Расшифрованный файл", source + ".out")
    status = control(uncrypt, "text", "Состояние")

    def ask(acc, interface, method, arguments, signature):
        return bus.call_sync(acc.app.bus_name, acc.path, "org.a11y.atspi." + interface, method,
                             GLib.Variant(signature, arguments), None, 0, 10000, None).unpack()
    press(uncrypt, "Расшифровать")
    wait_for("the pass to start",
             lambda: ask(status, "Text", "GetText", (0, -1), "(ii)") == ("Выполнение",))
    times = []
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        started = time.monotonic()
        ask(uncrypt, "Component", "GetExtents", (0,), "(u)")
        asked = time.monotonic()
        (shown,) = ask(status, "Text", "GetText", (0, -1), "(ii)")
        times += [asked - started, time.monotonic() - asked]
        if shown == "Успешно":
            break
        time.sleep(0.01)
    times.sort()
    print(f"{len(times)} answers during a pass: median {times[len(times) // 2] * 1000:.0f} ms, "
          f"slowest {times[-1] * 1000:.0f} ms", flush=True)
    # One slow answer in ten may be the machine's; more are the program's.
    if len(times) < 10 or times[len(times) * 9 // 10] > LONGEST_ANSWER:
        fail(f"answers during a pass took {[round(t * 1000) for t in times]} ms")


def hand_over(runtime, path):
    """Hands `path` to the running program as a later start does, waiting for its answer."""
    names = [name for name in os.listdir(runtime)
             if name.startswith("vanterel-") and not name.endswith(".lock")]
    if len(names) != 1:
        raise RuntimeError(f"the running program's socket is not alone in its folder: {names}")
    encoded = path.encode()
    message = (b"VANTEREL-FILES-1" + struct.pack(">I", 1)
               + struct.pack(">BI", 1, len(encoded)) + encoded)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sender:
        sender.settimeout(20)
        sender.connect(os.path.join(runtime, names[0]))
        sender.sendall(struct.pack(">I", len(message)) + message)
        if sender.recv(1) != b"\1":
            raise RuntimeError("the running program did not take the file")


def refusal_answered(app, program, what, words):
    """The refusal the program shows for `what`: it says `words`, waits for nobody, and once
    answered the program goes on."""
    box = dialog(app, what)
    said = " ".join(acc.name + " " + text_of(acc) for acc in shown_descendants(box))
    if words not in said:
        fail(f"{what}: the box says «{said}», not «{words}»")
    if not CYRILLIC.search(box.name or ""):
        fail(f"{what}: the box has no Russian name: «{box.name}»")
    buttons = [acc for acc in shown_descendants(box) if acc.getRoleName() == "push button"]
    answer = next((b for b in buttons if b.name == "Продолжить"), buttons[0] if buttons else None)
    if answer is None:
        fail(f"{what}: the box has no button")
        return
    answer.queryAction().doAction(0)
    pump(1.5)
    if program.poll() is not None:
        fail(f"{what}: the program ended once the refusal was answered, "
             f"with status {program.returncode}")
        raise SystemExit(1)


def hand_overs_refused(app, program, folder, work, runtime, env):
    """Files handed over that the program does not take: each refusal is shown, and the
    program, which answered the later start first, goes on when the user answers it. Each is
    tried more than once: a program that shows them inside the socket's handler does not
    die every time."""
    many = os.path.join(folder, "many")
    os.mkdir(many)
    paths = []
    for i in range(10001):  # more than wait at once
        paths.append(os.path.join(many, str(i)))
        open(paths[-1], "w").close()
    for _ in range(2):
        later = subprocess.run([PROGRAM] + paths, cwd=work, env=env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if later.returncode != 0:
            fail(f"the later start of 10,001 files ended with status {later.returncode}")
        refusal_answered(app, program, "the refusal of 10,001 files", "слишком много")
    for _ in range(3):
        # Gone between the later start's check and the program's own.
        hand_over(runtime, os.path.join(folder, "gone.txt"))
        refusal_answered(app, program, "the refusal of a file gone meanwhile", "gone.txt")
        # Its window opened for it, and is left as the user leaves it.
        press(window_named(app, "Зашифровать файл"), "Назад")
        window_named(app, MENU)


def start_session(folder, before_program=lambda: None):
    """A display, a session bus and an accessibility bus of its own; `before_program` is run
    next, then the program, in a folder of its own with the password file. Returns the
    program, that folder, the runtime folder and the program's environment."""
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ.update({"XDG_RUNTIME_DIR": runtime, "HOME": folder,
                       "GIO_USE_VFS": "local"})
    os.environ["DISPLAY"] = start_display()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus()
    start([LAUNCHER, "--launch-immediately"],
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    before_program()
    work = os.path.join(folder, "work")
    os.mkdir(work, 0o700)
    shutil.copy(PASSWORD_FILE, os.path.join(work, "md5"))
    os.chmod(os.path.join(work, "md5"), 0o600)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    if "ASAN_OPTIONS" in env:
        # The X keyboard library hands strndup() a name that is not NUL-terminated, which
        # strndup() allows and the sanitizer's strict string checks read past.
        env["ASAN_OPTIONS"] += ":strict_string_checks=0"
    program = start([PROGRAM], cwd=work, env=env, stdout=subprocess.DEVNULL)
    return program, work, runtime, env


def main():
    folder = tempfile.mkdtemp(prefix="vanterel-atspi-")
    os.chmod(folder, 0o700)
    try:
        program, work, runtime, env = start_session(folder)
        import pyatspi  # after the buses: it connects to them as it loads

        def application():
            if program.poll() is not None:
                raise SystemExit(f"FAIL: the program ended at its start with status {program.returncode}")
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children_of(desktop):
                if app.name == "Vanterel" and app.childCount > 0:
                    return app
            return None
        app = wait_for("the program on the accessibility bus", application)
        hand_overs_refused(app, program, folder, work, runtime, env)
        walk(app, folder)
        if program.poll() is not None:
            fail(f"the program ended during the walk with status {program.returncode}")
    except Timeout as timeout:
        fail(f"waited in vain for {timeout}")
    except RuntimeError as error:
        fail(str(error))
    finally:
        stop_children()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} checks failed", flush=True)
        return 1
    print("every window reads as it should", flush=True)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(Timeout("the walk to end")))
    signal.alarm(240)
    sys.exit(main())
