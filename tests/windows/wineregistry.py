"""Wine's reg, run one way by every Windows test: its output kept, and
Wine's own error lines with it, so that a failure says why."""

import shlex
import subprocess

# Wine's err: lines (a failed call inside reg or the server) and nothing
# chattier; the prefix's own setting (-all) would hide them. Starting with
# -all keeps Debian's wine script from adding its hint about wine32.
WINEDEBUG = "-all,err+all"


class RegistryError(subprocess.SubprocessError):
    """wine reg failed or did not end: the command, its exit code (None
    when it did not end) and everything it wrote."""

    def __init__(self, command, returncode, stdout, stderr, what=None):
        self.command, self.returncode = command, returncode
        self.stdout, self.stderr = stdout, stderr
        super().__init__(f"{shlex.join(command)}: {what or f'exit code {returncode}'}; "
                         f"stdout: {stdout.strip()!r}; stderr: {stderr.strip()!r}")


def _text(data):
    if data is None:
        return ""
    return data.decode("utf-8", errors="replace") if isinstance(data, bytes) else data


def reg(env, *args, check=True, timeout=120):
    """Runs wine reg with args in the prefix env names; the finished run,
    its output as text. A failure raises RegistryError unless check is
    false; not ending in timeout seconds raises it always."""
    command = ["wine", "reg", *args]
    try:
        # No input: reg asks on its console only without /f, and a
        # terminal inherited as stdin would give it a console of its own.
        result = subprocess.run(command, env=dict(env, WINEDEBUG=WINEDEBUG),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        raise RegistryError(command, None, _text(e.stdout), _text(e.stderr),
                            f"still running after {timeout:g} s") from None
    result.stdout, result.stderr = _text(result.stdout), _text(result.stderr)
    if check and result.returncode != 0:
        raise RegistryError(command, result.returncode, result.stdout, result.stderr)
    return result
