#!/usr/bin/env python3
"""Measures the real application on a desktop, side by side with a bare Qt Quick window (the floor).

Inside a private D-Bus session with its own keyring, temporary HOME and XDG folders and its own Xvfb
display, it writes a realistic profile (20,000 entries, 5,000 local tasks, one timer running, one connected
ClickUp environment pointed at a closed local port) with the application's own encoders, then runs the
application and the floor in turn, interleaved, several times. For each run it takes:

- first window: from starting the process to the X server mapping its first window (the status window, as
  bare Xvfb has no tray), seen by tavrilon_desktop_xwatch; each measured launch follows an unmeasured one of
  the same program, so both start from a warm page cache (--cold measures them as they come);
- at rest, after a settling pause, over --duration seconds: CPU (utime + stime), wake-ups (voluntary and
  involuntary context switches of every thread; the voluntary ones, each a thread going to sleep, are also
  shown apart, as the involuntary ones grow with the machine's other work) and resident memory at the end,
  from /proc;
- panel open: from asking the running instance to open its panel over D-Bus, the call a click on the status
  item amounts to (its single-instance Reopen method, sent with dbus-send), to the X server mapping the
  panel's window: the panel's first opening, built then. The floor, asked the same way after the same rest,
  opens a second bare window made then: what waking the same libraries and the call itself cost here;
- second launch (the application only): a second process started while the panel is open, from its start
  to its exit, having asked the running one to open its panel (the path a launcher or a shortcut takes).

Prints the median of each figure, the floor's in the same run, and the ratio against the aims.

With --reports, the application is measured twice per run instead: at rest as above, then with its reports
window open on "Esta semana" (opened as a user does, from the panel with Ctrl+R) while the timer runs, over
the same --duration. That window's figures are set against the program's own rest, also for threads (the
most seen at once, sampled every half second), and the floor still runs interleaved.

    bench/desktop/run.py [--build build] [--duration 60] [--runs 3] [--settle 5] [--reports]
"""

import argparse
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

AIMS = {  # figure: highest ratio to the floor
    "wakeups_per_s": 1.2,
    "cpu_percent": 1.3,
    "first_window_ms": 1.8,
    "rss_mb": 2.0,
}
# With the reports window open: highest ratio to the program's own rest in the same run.
REPORTS_AIMS = {
    "wakeups_per_s": 2.0,
    "cpu_percent": 3.0,
    "threads": 1.0,
}
CLK_TCK = os.sysconf("SC_CLK_TCK")
# What a click on the status item does, asked from outside: the running instance's single-instance method.
PANEL_CALL = ["dbus-send", "--session", "--type=method_call", "--dest=io.tavrilon.Tavrilon",
              "/io/tavrilon/Tavrilon", "io.tavrilon.Tavrilon.Reopen"]
# The same call to the floor, which opens a second bare window, made then.
FLOOR_PANEL_CALL = ["dbus-send", "--session", "--type=method_call", "--dest=io.tavrilon.Floor",
                    "/io/tavrilon/Floor", "io.tavrilon.Floor.Reopen"]


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the CMake build folder (default: build)")
    parser.add_argument("--duration", type=float, default=60, help="seconds measured at rest (default: 60)")
    parser.add_argument("--runs", type=int, default=3, help="interleaved runs of each program (default: 3)")
    parser.add_argument("--settle", type=float, default=5, help="seconds after the first window before measuring")
    parser.add_argument("--entries", type=int, default=20000)
    parser.add_argument("--local-tasks", type=int, default=5000)
    parser.add_argument("--cold", action="store_true",
                        help="measure each launch as it comes, without an unmeasured launch just before it")
    parser.add_argument("--reports", action="store_true",
                        help="measure the application at rest, then with its reports window open, against its rest")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args()


def outer(args):
    """Sets up the private folders and session, then runs this script again inside them."""
    build = os.path.abspath(args.build)
    for target in ("src/app/tavrilon", "bench/desktop/tavrilon_desktop_fixture",
                   "bench/desktop/tavrilon_desktop_floor", "bench/desktop/tavrilon_desktop_xwatch"):
        if not os.access(os.path.join(build, target), os.X_OK):
            sys.exit(f"missing {target} in {build}: build the project first (cmake --build {args.build})")
    for tool in ("Xvfb", "dbus-run-session", "dbus-send", "gnome-keyring-daemon", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"missing {tool}: run scripts/install-deps.sh")
    scratch = tempfile.mkdtemp(prefix="tavrilon-desktop-")
    try:
        home = os.path.join(scratch, "home")
        runtime = os.path.join(scratch, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        inner_args = [sys.executable, os.path.abspath(__file__), "--inner", "--build", build,
                      "--duration", str(args.duration), "--runs", str(args.runs), "--settle", str(args.settle),
                      "--entries", str(args.entries), "--local-tasks", str(args.local_tasks)]
        if args.cold:
            inner_args.append("--cold")
        if args.reports:
            inner_args.append("--reports")
        script = ('eval "$(printf tavrilon | gnome-keyring-daemon --unlock --components=secrets)"; '
                  'export GNOME_KEYRING_CONTROL; exec "$@"')
        return subprocess.call(["dbus-run-session", "--", "sh", "-c", script, "sh", *inner_args], env=env)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Watcher:
    """Map events from tavrilon_desktop_xwatch: (window, pid, monotonic seconds)."""

    def __init__(self, binary, env):
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, text=True)
        self.events = queue.Queue()
        ready = self.process.stdout.readline()
        if not ready.startswith("ready"):
            sys.exit("the X watcher did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if len(parts) == 4 and parts[0] == "map":
                self.events.put((int(parts[1]), int(parts[2]), float(parts[3])))

    def drain(self):
        while not self.events.empty():
            self.events.get_nowait()

    def wait_for_map(self, pid, ignore=(), timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                window, owner, at = self.events.get(timeout=left)
            except queue.Empty:
                return None
            if owner == pid and window not in ignore:
                return window, at

    def stop(self):
        self.process.terminate()
        self.process.wait()


def proc_sample(pid):
    """(CPU seconds, context switches of every thread, resident MB, voluntary switches) of a running process.

    A voluntary switch is a thread going to sleep, so one wake-up of the program's own; an involuntary one is
    the thread pushed off its core while it ran, which says as much about the machine's other work."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime
    switches = 0
    voluntary = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
                    if line.startswith("voluntary_ctxt_switches"):
                        voluntary += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    rss = 0.0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
    return cpu, switches, rss, voluntary


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def rest_figures(pid, duration):
    """CPU %, wake-ups per second, resident MB at the end and the most threads seen, over duration seconds."""
    cpu0, switches0, _, voluntary0 = proc_sample(pid)
    threads = thread_count(pid)
    deadline = time.monotonic() + duration
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        time.sleep(min(0.5, left))
        threads = max(threads, thread_count(pid))
    cpu1, switches1, rss, voluntary1 = proc_sample(pid)
    return {"cpu_percent": (cpu1 - cpu0) / duration * 100, "wakeups_per_s": (switches1 - switches0) / duration,
            "voluntary_per_s": (voluntary1 - voluntary0) / duration, "rss_mb": rss, "threads": threads}


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def prime(command, env, watcher):
    """Starts the program once and stops it as soon as its first window maps, unmeasured.

    Some kernels page out file pages nobody touched for a while (this project's virtual machines do after
    about a minute), so after the other program's minute at rest a launch would mostly measure reading the
    libraries back from disk. Both programs are measured from a warm page cache instead."""
    watcher.drain()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        watcher.wait_for_map(process.pid)
    finally:
        stop(process)


def measure(name, command, env, watcher, args, panel_call, second_launch=None):
    if not args.cold:
        prime(command, env, watcher)
    watcher.drain()
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {}
    try:
        mapped = watcher.wait_for_map(process.pid)
        if mapped is None:
            print(f"  {name}: no window within 20 s", file=sys.stderr)
            return None
        first_window, at = mapped
        result["first_window_ms"] = (at - started) * 1000
        time.sleep(args.settle)
        result.update(rest_figures(process.pid, args.duration))
        if args.reports:
            # The panel and a second launch are the rest mode's; here the program opens its reports.
            if name == "tavrilon":
                result.update(with_reports(process.pid, first_window, env, watcher, args))
            return result
        watcher.drain()
        asked = time.monotonic()
        subprocess.run(panel_call, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        panel = watcher.wait_for_map(process.pid, ignore={first_window}, timeout=5)
        result["panel_open_ms"] = (panel[1] - asked) * 1000 if panel else None
        if second_launch:
            launched = time.monotonic()
            second = subprocess.run(second_launch, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=20)
            result["second_launch_ms"] = ((time.monotonic() - launched) * 1000
                                          if second.returncode == 0 else None)
        return result
    finally:
        stop(process)


def with_reports(pid, first_window, env, watcher, args):
    """Opens the reports window as a user does (the panel, then Ctrl+R in it) and measures it open."""
    watcher.drain()
    subprocess.run(PANEL_CALL, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    panel = watcher.wait_for_map(pid, ignore={first_window}, timeout=5)
    if panel is None:
        print("  the panel did not open", file=sys.stderr)
        return {}
    time.sleep(0.5)  # the panel takes the keyboard once mapped
    asked = time.monotonic()
    subprocess.run(["xdotool", "key", "ctrl+r"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    reports = watcher.wait_for_map(pid, ignore={first_window, panel[0]}, timeout=10)
    if reports is None:
        print("  the reports window did not open", file=sys.stderr)
        return {}
    figures = {"reports_open_ms": (reports[1] - asked) * 1000}
    # The panel, shown on the way, draws through Qt's global thread pool, whose threads end 30 s after their
    # last use: the window is measured once they are gone, alone.
    time.sleep(max(args.settle, 35))
    figures.update({"reports_" + key: value for key, value in rest_figures(pid, args.duration).items()})
    return figures


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def inner(args):
    build = args.build
    app = os.path.join(build, "src/app/tavrilon")
    floor = os.path.join(build, "bench/desktop/tavrilon_desktop_floor")
    xvfb = Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb",
               # A closed port: the refresh fails at once, and nothing ever reaches the internet.
               TAVRILON_CLICKUP_API="http://127.0.0.1:9")
    watcher = None
    try:
        fixture = subprocess.run([os.path.join(build, "bench/desktop/tavrilon_desktop_fixture"),
                                  str(args.entries), str(args.local_tasks)],
                                 env=env, capture_output=True, text=True)
        if fixture.returncode != 0:
            sys.exit("the profile could not be written: " + fixture.stderr)
        watcher = Watcher(os.path.join(build, "bench/desktop/tavrilon_desktop_xwatch"), env)
        print(f"profile: {args.entries} entries, {args.local_tasks} local tasks, one timer running; "
              f"{args.runs} interleaved runs, {args.duration:g} s at rest after {args.settle:g} s", flush=True)
        runs = {"tavrilon": [], "floor": []}
        for index in range(args.runs):
            order = ["floor", "tavrilon"] if index % 2 == 0 else ["tavrilon", "floor"]
            for name in order:
                if name == "floor":
                    figures = measure(name, [floor], env, watcher, args, FLOOR_PANEL_CALL)
                else:
                    figures = measure(name, [app], env, watcher, args, PANEL_CALL, second_launch=[app])
                if figures:
                    runs[name].append(figures)
                    shown = ", ".join(f"{k}={v:.2f}" if v is not None else f"{k}=n/a" for k, v in figures.items())
                    print(f"  run {index + 1} {name}: {shown}", flush=True)
        report(runs)
        if args.reports:
            report_reports(runs)
    finally:
        if watcher:
            watcher.stop()
        xvfb.stop()
    return 0


def report(runs):
    rows = [("wake-ups per second at rest", "wakeups_per_s", "{:.1f}"),
            ("  of them voluntary (sleeps)", "voluntary_per_s", "{:.1f}"),
            ("CPU at rest (%)", "cpu_percent", "{:.3f}"),
            ("threads at rest (most)", "threads", "{:.0f}"),
            ("start to first window (ms)", "first_window_ms", "{:.0f}"),
            ("resident memory at rest (MB)", "rss_mb", "{:.1f}"),
            ("panel open (ms)", "panel_open_ms", "{:.0f}"),
            ("second launch, start to exit (ms)", "second_launch_ms", "{:.0f}")]
    print()
    print(f"{'figure (median)':32} {'tavrilon':>10} {'floor':>10} {'ratio':>8} {'aim':>8}")
    for label, key, form in rows:
        ours = median([r.get(key) for r in runs["tavrilon"]])
        base = median([r.get(key) for r in runs["floor"]])
        if ours is None and base is None:
            continue  # not measured in this mode
        ours_text = form.format(ours) if ours is not None else "n/a"
        base_text = form.format(base) if base is not None else "—"
        ratio_text, aim_text = "", ""
        if key in AIMS and ours is not None and base:
            ratio = ours / base
            ratio_text = f"{ratio:.2f}x"
            aim_text = f"<= {AIMS[key]}x " + ("ok" if ratio <= AIMS[key] else "MISSED")
        if key == "panel_open_ms" and ours is not None:
            ratio_text = f"{ours / base:.2f}x" if base else ""
            aim_text = "< 100 ms " + ("ok" if ours < 100 else "MISSED")
        print(f"{label:32} {ours_text:>10} {base_text:>10} {ratio_text:>8} {aim_text}")


def report_reports(runs):
    rows = [("wake-ups per second", "wakeups_per_s", "{:.1f}"),
            ("CPU (%)", "cpu_percent", "{:.3f}"),
            ("threads (most)", "threads", "{:.0f}"),
            ("resident memory (MB)", "rss_mb", "{:.1f}")]
    print()
    opened = median([r.get("reports_open_ms") for r in runs["tavrilon"]])
    print("reports window open on \"Esta semana\", timer running" +
          (f" (opened in {opened:.0f} ms)" if opened is not None else ""))
    print(f"{'figure (median)':32} {'reports':>10} {'rest':>10} {'floor':>10} {'ratio':>8} {'aim':>8}")
    for label, key, form in rows:
        ours = median([r.get("reports_" + key) for r in runs["tavrilon"]])
        rest = median([r.get(key) for r in runs["tavrilon"]])
        base = median([r.get(key) for r in runs["floor"]])
        texts = [form.format(v) if v is not None else "n/a" for v in (ours, rest, base)]
        ratio_text, aim_text = "", ""
        if ours is not None and rest:
            ratio = ours / rest
            ratio_text = f"{ratio:.2f}x"
            if key in REPORTS_AIMS:
                aim_text = f"<= {REPORTS_AIMS[key]}x rest " + ("ok" if ratio <= REPORTS_AIMS[key] else "MISSED")
        print(f"{label:32} {texts[0]:>10} {texts[1]:>10} {texts[2]:>10} {ratio_text:>8} {aim_text}")


def main():
    args = parse_args()
    if args.inner:
        return inner(args)
    return outer(args)


if __name__ == "__main__":
    sys.exit(main())
