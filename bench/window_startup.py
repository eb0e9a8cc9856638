#!/usr/bin/env python3
"""Prints how long the program takes from start to a painted page, and the
memory (resident set) of the running program: the host and WebKit's
processes. Runs on its own virtual display.

    CLARIMO_PROGRAM=build/clarimo python3 bench/window_startup.py [runs]
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "webdriver"))
from clarimo_wd import VirtualDisplay, isolated_environment  # noqa: E402


def memory_kib(pid):
    """Resident set and proportional set (shared pages split between their
    users) of one process."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                values[key] = int(rest.split()[0])
    return values.get("Rss", 0), values.get("Pss", 0)


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), name))
    tree, stack = [], [(root, "clarimo")]
    while stack:
        pid, name = stack.pop()
        tree.append((pid, name))
        stack.extend(children.get(pid, []))
    return tree


def painted(window, env, shot):
    subprocess.run(["import", "-window", window, shot], env=env, capture_output=True)
    out = subprocess.run(["convert", shot, "-fuzz", "12%", "-fill", "white", "-opaque",
                          "#af1b5a", "-fill", "black", "+opaque", "white", "-format",
                          "%[fx:mean]", "info:"], env=env, capture_output=True, text=True)
    try:
        return float(out.stdout) > 0
    except ValueError:
        return False


def one_run(program):
    with tempfile.TemporaryDirectory(prefix="clarimo-bench-") as temp:
        display = VirtualDisplay((2200, 1700))
        env = isolated_environment(temp, display.name)
        try:
            start = time.monotonic()
            proc = subprocess.Popen([program], env=env, cwd=temp, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            window = None
            while window is None:
                found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                        str(proc.pid), "--name", "^Clarimo$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                window = found[0] if found else None
            shown = time.monotonic() - start
            shot = os.path.join(temp, "shot.png")
            while not painted(window, env, shot):
                pass
            paint = time.monotonic() - start
            time.sleep(3)  # let the page settle before reading memory
            tree = process_tree(proc.pid)
            memory = [(name, *memory_kib(pid)) for pid, name in tree]
            proc.terminate()
            proc.wait(30)
            return shown, paint, memory
        finally:
            display.stop()


def main():
    program = os.path.abspath(os.environ.get("CLARIMO_PROGRAM", "build/clarimo"))
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for n in range(runs):
        shown, paint, memory = one_run(program)
        rss = sum(r for _, r, _ in memory)
        pss = sum(p for _, _, p in memory)
        parts = ", ".join(f"{name} {r / 1024:.0f}/{p / 1024:.0f}" for name, r, p in memory)
        print(f"run {n + 1}: window mapped {shown:.2f} s, page painted by {paint:.2f} s "
              f"(screenshot polling, upper bound); memory RSS {rss / 1024:.0f} MiB, "
              f"PSS {pss / 1024:.0f} MiB (RSS/PSS MiB: {parts})")


if __name__ == "__main__":
    main()
