"""Ctrl-C in an interactive Octave session stops a long qelfit within a few
seconds, and the session goes on: a further call works. Before it, the fit
shows its progress.

Octave is driven through a pseudo-terminal, as a user's session is (with
--eval an interrupt would end the process).

    python3 tests/octave/interrupt_session.py [octave-cli]
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OCTAVE = sys.argv[1] if len(sys.argv) > 1 else "octave-cli"
# Generous for a loaded machine: the fit itself runs for well over a minute.
BOUND = 5.0


def main() -> int:
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(ROOT)
        os.execvp(OCTAVE, [OCTAVE, "--norc", "--no-history", "--no-gui", "--interactive", "--quiet",
                           "--path", os.path.join(ROOT, "toolbox")])
    # A wide terminal: a long command line is not wrapped by the line editor.
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
    out = []

    def read_until(text: str, seconds: float) -> bool:
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    out.append(os.read(fd, 65536).decode(errors="replace"))
                except OSError:
                    return False
                if text in "".join(out):
                    return True
        return False

    def say(line: str) -> None:
        os.write(fd, (line + "\n").encode())

    try:
        if not read_until(">", 60):
            print("no prompt:", "".join(out))
            return 1
        # Markers printed by the commands are written so that their echo differs.
        say("study = qelreadtrials('examples/data/two_condition_experiment.csv'); disp(['re' 'ad'])")
        if not read_until("read", 60):
            print("reading failed:", "".join(out))
            return 1
        out.clear()
        # Two hundred starts per participant on one thread: minutes of work.
        say("o = {'starts', 200, 'threads', 1};")
        say("fits = qelfit(study, o{:}); disp(['fin' 'ished'])")
        # Past 3 s the fit says what it is doing.
        if not read_until("qelfit: participant s01: iteration", 30):
            print("no progress line:", "".join(out))
            return 1
        pressed = time.time()
        os.write(fd, b"\x03")
        if not read_until("Stopped by the user (Ctrl-C)", BOUND + 10):
            print("no stop within", BOUND + 10, "s:", "".join(out))
            return 1
        took = time.time() - pressed
        text = "".join(out)
        if "finished" in text:
            print("the fit ran to its end:", text)
            return 1
        if took > BOUND:
            print(f"stopped only {took:.1f} s after Ctrl-C (bound {BOUND} s)")
            return 1
        out.clear()
        say("one = qelfit(study, 'threads', 2); printf('next call: %d fits\\n', numel(one))")
        if not read_until("next call: 20 fits", 120):
            print("the next call failed:", "".join(out))
            return 1
        say("exit")
        read_until("\x00", 2)
        print(f"stopped {took:.2f} s after Ctrl-C; the next call worked")
        print("1 passed, 0 failed")
        return 0
    finally:
        try:
            os.kill(pid, 9)
        except OSError:
            pass
        os.waitpid(pid, 0)


if __name__ == "__main__":
    sys.exit(main())
