"""The Orca screen reader, run against the program as a blind person runs
it, with what it says written to a file instead of a sound card.

Orca talks to speech-dispatcher, which hands each utterance to an output
module; here that module (sd_generic) appends the utterance's text to a
file, and its audio goes to /dev/null, so no sound device is needed.
Orca starts from prepared settings (no first-run questions, no key echo,
whose words come and go with timing) and keeps a debug log beside the
speech. Both run on the accessibility bus of the case, with files and
sockets in a folder of their own.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import supportpath  # noqa: F401  (before desktop)
from desktop import DesktopError, stop, wait_until

TOOLS = ["orca", "speech-dispatcher"]
OUTPUT_MODULE = "/usr/lib/speech-dispatcher-modules/sd_generic"


def missing():
    """What is not installed here of what Orca's run needs."""
    absent = [t for t in TOOLS if shutil.which(t) is None]
    if not os.path.exists(OUTPUT_MODULE):
        absent.append(OUTPUT_MODULE)
    return absent


def _speechd_config(folder, speech_file):
    modules = os.path.join(folder, "modules")
    os.makedirs(modules)
    with open(os.path.join(folder, "speechd.conf"), "w") as conf:
        conf.write(f'AudioOutputMethod "oss"\n'
                   f'AudioOSSDevice "/dev/null"\n'
                   f'AddModule "file" "sd_generic" "file.conf"\n'
                   f'DefaultModule "file"\n'
                   f'DefaultLanguage "en"\n'
                   f'LogLevel 3\n'
                   f'LogDir "{folder}"\n')
    # sd_generic puts the utterance in $DATA, quoted for the shell.
    with open(os.path.join(modules, "file.conf"), "w") as conf:
        conf.write(f"GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> {speech_file}\"\n"
                   'GenericLanguage "en" "en" "utf-8"\n'
                   'AddVoice "en" "MALE1" "en"\n')


def _orca_settings(folder):
    os.makedirs(folder)
    settings = {
        "general": {"enableKeyEcho": False, "enableBraille": False, "enableSound": False},
        "profiles": {"default": {"profile": ["Default", "default"]}},
        "pronunciations": {},
        "keybindings": {},
    }
    # Orca asks its first-run questions only when there are no settings.
    with open(os.path.join(folder, "user-settings.conf"), "w") as conf:
        json.dump(settings, conf)


def normalise(text):
    return re.sub(r"\s+", " ", text).strip()


class ScreenReader:
    """Orca with its speech going to a file, on the desktop and bus given."""

    def __init__(self, desktop, bus):
        self._tmp = tempfile.TemporaryDirectory(prefix="whoislookup-orca-",
                                                ignore_cleanup_errors=True)
        folder = self._tmp.name
        self.speech_file = os.path.join(folder, "speech.txt")
        self.debug_file = os.path.join(folder, "orca-debug.out")
        open(self.speech_file, "w").close()
        _speechd_config(os.path.join(folder, "speechd"), self.speech_file)
        _orca_settings(os.path.join(folder, "orca"))
        socket = os.path.join(folder, "speechd.sock")
        env = dict(desktop.env, DBUS_SESSION_BUS_ADDRESS=bus.address(),
                   XDG_RUNTIME_DIR=folder, HOME=folder,
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"),
                   SPEECHD_ADDRESS=f"unix_socket:{socket}", GSETTINGS_BACKEND="memory")
        self._speechd = self._orca = None
        try:
            self._speechd = subprocess.Popen(
                ["speech-dispatcher", "--run-single", "--timeout", "0",
                 "--config-dir", os.path.join(folder, "speechd"),
                 "--communication-method", "unix_socket", "--socket-path", socket],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until("speech-dispatcher's socket", lambda: self._alive() and os.path.exists(socket),
                       timeout=20)
            self._orca = subprocess.Popen(
                ["orca", "--replace", "--user-prefs", os.path.join(folder, "orca"),
                 "--debug-file", self.debug_file],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.wait_for(0, ["Screen reader on"], timeout=60)
        except Exception:
            self.close()
            raise

    def _alive(self):
        if self._speechd.poll() is not None:
            raise DesktopError(f"speech-dispatcher ended (exit code {self._speechd.returncode})")
        return True

    def spoken(self):
        """All that Orca has said, each utterance on a line of its own."""
        with open(self.speech_file, encoding="utf-8", errors="replace") as f:
            return f.read()

    def mark(self):
        """Where the speech stands now: what comes after it is new."""
        return len(self.spoken())

    def heard_since(self, mark):
        return normalise(self.spoken()[mark:])

    def wait_for(self, mark, phrases, timeout=20.0):
        """Waits until Orca has said each phrase (a regular expression,
        matched in words, whatever the line breaks), in order, since mark;
        returns what it said."""
        patterns = [re.compile(p, re.IGNORECASE) for p in phrases]

        def heard():
            text = self.heard_since(mark)
            at = 0
            for pattern in patterns:
                found = pattern.search(text, at)
                if not found:
                    return None
                at = found.end()
            return text

        try:
            return wait_until(f"Orca to say {phrases}", heard, timeout, interval=0.1)
        except DesktopError as e:
            raise DesktopError(f"{e}; it said {self.heard_since(mark)!r}") from None

    def say_after(self, action, phrases, timeout=20.0):
        """Does action, then waits for the phrases as wait_for does."""
        mark = self.mark()
        action()
        return self.wait_for(mark, phrases, timeout)

    def quiet(self, settle=1.0, timeout=20.0):
        """Returns once Orca has said nothing new for settle seconds."""
        last = [self.mark(), time.monotonic()]

        def settled():
            now = self.mark()
            if now != last[0]:
                last[:] = [now, time.monotonic()]
            return time.monotonic() - last[1] >= settle

        wait_until("Orca to fall quiet", settled, timeout, interval=0.1)

    def keep_logs(self, prefix):
        """Copies the speech and Orca's debug log out, for a failure's
        report; Orca is stopped first, so its log is written out whole."""
        if self._orca is not None:
            stop(self._orca, 5)
        kept = []
        for source, suffix in ((self.speech_file, "speech.txt"), (self.debug_file, "debug.out")):
            if os.path.exists(source):
                shutil.copyfile(source, f"{prefix}{suffix}")
                kept.append(f"{prefix}{suffix}")
        return kept

    def close(self):
        for process in (self._orca, self._speechd):
            if process is not None:
                stop(process, 5)
        self._tmp.cleanup()
