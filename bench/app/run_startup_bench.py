#!/usr/bin/env python3
"""Cold start to first frame and idle RSS of quillora against a blank Qt Quick window.

All are spawned in turn with the same platform plugin and environment; the first frame is the
debug line "first frame" of the category quillora.startup, the RSS is read after a fixed idle
time. The processor time the process spent until its first frame (all threads) is shown beside
the wall time: it moves less than the wall time when the machine is busy. The program runs in a home folder holding a store of 1,000 conversations with exchanges
and a stored user (made once by bench_app_fixture). The store is put back as the fixture left it
before each start, as after a clean end (the benchmark ends the program with a signal, which
leaves SQLite's journal files behind, and a start after that checks the file first). The yardstick is a blank Qt Quick Controls
window in the program's style and font with one line of text; the empty QQuickWindow without a
QML engine (BLANK --bare) is shown beside it as the floor. Goal: each figure at most 1.5 times
the blank window's.

With --against OLD, a second build of the program (another worktree's, or a copy kept from
before a change) runs in every round beside the first, each start from the same store, and its
figures and the new-to-old ratios are printed: on a machine that others load at the same time,
a change is measured in one run against the build it changes rather than across two runs.

The rounds share one cache folder, so from the second round on every program finds the shaders
its first start compiled (Mesa's and Qt's caches, under XDG_CACHE_HOME): those medians are of
later starts. With --first-starts N, each program then starts N more times with an empty cache
folder of its own, as the first start after an install does; their medians are shown apart.

usage: run_startup_bench.py QUILLORA BLANK FIXTURE [--rounds N] [--idle SECONDS] [--platform NAME]
                            [--against OLD_QUILLORA] [--first-starts N]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import tempfile
import time

from startup_order import bench_environment


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_run(command, env, idle):
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    first_frame = None
    cpu_ms = 0.0
    buffer = b""
    deadline = start + 60
    try:
        while first_frame is None and time.monotonic() < deadline:
            ready, _, _ = select.select([process.stderr], [], [], 1.0)
            if not ready:
                if process.poll() is not None:
                    break
                continue
            chunk = os.read(process.stderr.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            if b"first frame" in buffer:
                first_frame = time.monotonic() - start
                cpu_ms = cpu_time_ms(process.pid)
        if first_frame is None:
            raise RuntimeError(f"{command[0]} never showed a frame:\n{buffer.decode(errors='replace')[-2000:]}")
        time.sleep(idle)
        rss = rss_kib(process.pid)
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return first_frame, rss, cpu_ms


def cpu_time_ms(pid):
    # utime and stime, the 14th and 15th fields, after the command name in parentheses.
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def store_files(home):
    folder = os.path.join(home, ".local/share/Quillora/quillora")
    return [os.path.join(folder, "App.sqlite" + suffix) for suffix in ("", "-wal", "-shm", "-journal")]


def snapshot_store(home, keep):
    for path in store_files(home):
        if os.path.exists(path):
            shutil.copy2(path, os.path.join(keep, os.path.basename(path)))


def restore_store(home, keep):
    for path in store_files(home):
        kept = os.path.join(keep, os.path.basename(path))
        if os.path.exists(kept):
            shutil.copy2(kept, path)
        elif os.path.exists(path):
            os.remove(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quillora")
    parser.add_argument("blank")
    parser.add_argument("fixture")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5.0)
    parser.add_argument("--platform", default=os.environ.get("QT_QPA_PLATFORM") or "offscreen")
    parser.add_argument("--against", metavar="OLD_QUILLORA",
                        help="an older build of the program, run in every round beside QUILLORA")
    parser.add_argument("--first-starts", type=int, default=0, metavar="N",
                        help="start each program N more times, each with an empty cache folder")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as keep:
        env = bench_environment(home, args.platform)
        subprocess.run([args.fixture], env=env, check=True)
        snapshot_store(home, keep)
        commands = {"blank": [args.blank], "bare": [args.blank, "--bare"], "quillora": [args.quillora]}
        if args.against:
            commands["old"] = [args.against]
        programs = ("quillora", "old")
        figures = {name: [] for name in commands}
        for round_ in range(args.rounds):
            # The two builds take turns going first, so neither always starts on the caches the
            # other warmed.
            order = list(commands)
            if args.against and round_ % 2:
                order[order.index("quillora")], order[order.index("old")] = "old", "quillora"
            for name in order:
                if name in programs:
                    restore_store(home, keep)
                figures[name].append(one_run(commands[name], env, args.idle))
        first = {name: [] for name in commands}
        for round_ in range(args.first_starts):
            for name in commands:
                if name in programs:
                    restore_store(home, keep)
                with tempfile.TemporaryDirectory() as cache:
                    first[name].append(one_run(commands[name], dict(env, XDG_CACHE_HOME=cache), 0)[0])

    ms = {name: statistics.median(run[0] for run in runs) * 1000 for name, runs in figures.items()}
    rss = {name: statistics.median(run[1] for run in runs) / 1024 for name, runs in figures.items()}
    cpu = {name: statistics.median(run[2] for run in runs) for name, runs in figures.items()}
    print(f"platform {args.platform}, {args.rounds} rounds, idle {args.idle:g} s, medians")
    print(f"first frame: quillora {ms['quillora']:.0f} ms, blank window {ms['blank']:.0f} ms, "
          f"ratio {ms['quillora'] / ms['blank']:.2f} (goal <= 1.5); bare window {ms['bare']:.0f} ms")
    print(f"idle RSS:    quillora {rss['quillora']:.1f} MiB, blank window {rss['blank']:.1f} MiB, "
          f"ratio {rss['quillora'] / rss['blank']:.2f} (goal <= 1.5); bare window {rss['bare']:.1f} MiB")
    print(f"processor time to first frame: quillora {cpu['quillora']:.0f} ms, blank window {cpu['blank']:.0f} ms, "
          f"bare window {cpu['bare']:.0f} ms")
    if args.against:
        print(f"against the old build, alternating (new / old, each a median of {args.rounds}):")
        print(f"  first frame   {ms['quillora']:.0f} / {ms['old']:.0f} ms, ratio {ms['quillora'] / ms['old']:.2f}; "
              f"old to blank {ms['old'] / ms['blank']:.2f}")
        print(f"  idle RSS      {rss['quillora']:.1f} / {rss['old']:.1f} MiB, ratio {rss['quillora'] / rss['old']:.2f}; "
              f"old to blank {rss['old'] / rss['blank']:.2f}")
        print(f"  processor     {cpu['quillora']:.0f} / {cpu['old']:.0f} ms, ratio {cpu['quillora'] / cpu['old']:.2f}")
        # The median of the per-round differences: a round's two runs share the load of the moment.
        paired = [(new[0] - old[0]) * 1000 for new, old in zip(figures["quillora"], figures["old"])]
        print(f"  first frame, new minus old in the same round: median {statistics.median(paired):+.0f} ms "
              f"(from {min(paired):+.0f} to {max(paired):+.0f})")
    if args.first_starts:
        first_ms = {name: statistics.median(runs) * 1000 for name, runs in first.items()}
        print(f"first starts, each with an empty cache folder (medians of {args.first_starts}): "
              f"quillora {first_ms['quillora']:.0f} ms, blank window {first_ms['blank']:.0f} ms, "
              f"ratio {first_ms['quillora'] / first_ms['blank']:.2f}; bare window {first_ms['bare']:.0f} ms"
              + (f"; old {first_ms['old']:.0f} ms, new to old {first_ms['quillora'] / first_ms['old']:.2f}"
                 if args.against else ""))


if __name__ == "__main__":
    main()
