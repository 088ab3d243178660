#!/usr/bin/python3
"""Walks the desktop program by keyboard with the real screen reader listening: Orca, with a
debug file, on a display and buses of its own, speaking to speech-dispatcher's dummy output.
What Orca says is read from its debug file and compared with what must be said (the status,
the key digit by digit, a control reached during a pass while the pass still runs, an empty
box that the focus reaches, a corrected key length) and what must never be (a typed password
character, a key read as a number where its box is reached).

Usage: orca_speech.py BUS_LAUNCHER PROGRAM PASSWORD_FILE PASSWORD
Exits 0 when every check holds, 1 with the failed checks listed.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import atspi_windows as session
from atspi_windows import PASSWORD, Timeout, fail

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*[\[{]")


class Orca:
    """Orca running with its debug file written line by line, and what it has said so far."""

    def __init__(self, folder):
        prefs = os.path.join(folder, "orca")
        os.mkdir(prefs)
        # Orca writes its debug file through a buffer it empties at exit only; its own
        # customisation hook, run at its start, makes every line reach the file at once.
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write("import orca.debug\norca.debug.debugFile.reconfigure(line_buffering=True)\n")
        self.log = os.path.join(folder, "orca.log")
        self.output = os.path.join(folder, "orca.out")
        # Never --replace: it kills every Orca of this user, on other displays too. Orca runs
        # one per user and refuses to start beside another.
        with open(self.output, "w") as output:
            self.process = session.start(["orca", "-u", prefs, "--debug-file", self.log],
                                         stdout=output, stderr=subprocess.STDOUT)
        self.read = 0

    def running(self):
        """Whether Orca runs; raises Skip when it would not start beside another Orca."""
        if self.process.poll() is None:
            return True
        with open(self.output, errors="replace") as f:
            said = f.read().strip()
        raise Skip(f"Orca did not start (status {self.process.returncode}): {said}")

    def said(self):
        """Everything Orca has said, in order."""
        try:
            with open(self.log, errors="replace") as f:
                return SPOKEN.findall(f.read())
        except OSError:
            return []

    def mark(self):
        self.read = len(self.said())

    def since(self):
        """What Orca has said since the last mark."""
        return self.said()[self.read:]

    def wait_to_say(self, what, pattern, seconds=20):
        """Waits for an utterance since the last mark that matches `pattern`."""
        found = re.compile(pattern)
        return session.wait_for(
            f"Orca to say {what}", lambda: next((s for s in self.since() if found.search(s)), None),
            seconds)

    def check_reached_empty(self, what, name, seconds=5):
        """Checks that Orca names the box `name` reached since the last mark, and says that it
        is empty, before the walk types into it."""
        def named():
            said = self.since()
            at = next((i for i, s in enumerate(said) if s.startswith(name)), None)
            return at is not None and any(s.startswith("пусто") for s in said[at:])
        try:
            session.wait_for(f"Orca to name {what}", named, seconds)
        except Timeout:
            fail(f"Orca did not name {what} («{name}», «пусто»): {self.since()}")


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "120", text], check=True)


def focus(title):
    """Gives the keyboard to the window with `title`, as a window manager would."""
    def window():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True).stdout.split()
        return found[-1] if found else None
    subprocess.run(["xdotool", "windowfocus", session.wait_for(f"the window {title}", window)],
                   check=True)


class Skip(Exception):
    pass


def walk(orca, folder):
    deadline = time.monotonic() + 60
    while orca.running() and not orca.said():
        if time.monotonic() > deadline:
            raise Timeout("Orca to start")
        time.sleep(0.1)
    orca.mark()
    focus("Vanterel( [0-9.]+)?")
    orca.wait_to_say("the menu", "Главное меню Vanterel")

    orca.mark()
    keys("Return")  # "Зашифровать файл", the menu's first button
    focus("Crypt file")
    orca.wait_to_say("the password box", "Пароль")
    orca.mark()
    typed(PASSWORD)
    keys("ctrl+a", "BackSpace")
    typed(PASSWORD)
    time.sleep(1)
    at_gate = orca.since()
    print("at the gate:", at_gate, flush=True)
    for said in at_gate:
        if any(character in said for character in PASSWORD):
            fail(f"Orca spoke what was typed into the password box: «{said}»")
    if not any("*" in said for said in at_gate):
        fail(f"Orca said nothing of the typing: {at_gate}")

    orca.mark()
    keys("Return")
    # The open gate puts the focus in the first box to fill, by the program's hand.
    orca.check_reached_empty("the source box the gate moved to", "Исходный файл")
    source = os.path.join(folder, "source")
    with open(source, "wb") as f:
        f.truncate(1 << 30)  # a pass of some seconds
    typed(source)
    keys("Tab")  # the key length, its text selected
    typed("250")  # more than a key has: corrected, and the correction must be told
    keys("Tab")  # the destination's browse button
    orca.mark()
    keys("Tab")  # the destination's box, empty, and never reached before
    orca.check_reached_empty("the destination box reached by Tab", "Зашифрованный файл")
    typed(source + ".enc")
    orca.mark()
    keys("Return")
    orca.wait_to_say("that the work runs", "Выполнение")
    keys("Tab")
    reached = orca.wait_to_say("the control reached during the pass", r"Состояние|Отменить|Назад")
    during = orca.since()
    print("during the pass:", during, flush=True)
    result = orca.wait_to_say("the result and the key", r"Успешно\..* ключ: \d", seconds=120)
    after = orca.since()
    print("after the encryption:", after[after.index(result):], flush=True)
    told = (r"Успешно\. Длина ключа «250» исправлена на 200: ключ бывает от 3 до 200 цифр\. "
            r"Твой ключ: \d( \d){199}\.?$")
    if not re.search(told, result):
        fail(f"Orca did not tell the corrected key length with the result and the key: «{result}»")
    if after.index(reached) > after.index(result):
        fail(f"Orca told the control reached during the pass only after it: {after}")
    check_key_box(orca)


def check_key_box(orca):
    """Goes back by Shift+Tab from «Копировать», where the key's window leaves the focus, to
    the key's box, and checks that whatever Orca reads there tells the key digit by digit:
    heard as one number, it cannot be written down."""
    orca.mark()
    for _ in range(5):
        keys("shift+Tab")
        try:
            orca.wait_to_say("the key's box", r"^Ключ", seconds=3)
            break
        except Timeout:
            continue
    else:
        fail(f"Shift+Tab did not reach the key's box: {orca.since()}")
        return
    time.sleep(2)  # the box's text follows its name
    said = orca.since()
    print("at the key's box:", said, flush=True)
    for utterance in said:
        if re.search(r"\d{4}", utterance):
            fail(f"Orca read the key as a number at its box: «{utterance}»")
    if not any(re.search(r"\d( \d){199}", utterance) for utterance in said):
        fail(f"Orca did not read the key digit by digit at its box: {said}")


def speech_settings(home):
    """speech-dispatcher's dummy output: Orca speaks to it, nothing is heard."""
    folder = os.path.join(home, ".config", "speech-dispatcher")
    os.makedirs(folder)
    with open(os.path.join(folder, "speechd.conf"), "w") as f:
        f.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')


def main():
    folder = tempfile.mkdtemp(prefix="vanterel-orca-")
    os.chmod(folder, 0o700)
    try:
        speech_settings(folder)
        started = []
        program = session.start_session(folder, lambda: started.append(Orca(folder)))[0]
        orca = started[0]
        walk(orca, folder)
        if program.poll() is not None:
            fail(f"the program ended during the walk with status {program.returncode}")
    except Skip as skip:
        print(f"SKIP: {skip}", flush=True)
        return 77
    except Timeout as timeout:
        fail(f"waited in vain for {timeout}")
    except (RuntimeError, subprocess.CalledProcessError) as error:
        fail(str(error))
    finally:
        session.stop_children()
        shutil.rmtree(folder, ignore_errors=True)
    if session.failures:
        print(f"{len(session.failures)} checks failed", flush=True)
        return 1
    print("Orca says what it should", flush=True)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(Timeout("the walk to end")))
    signal.alarm(200)
    sys.exit(main())
