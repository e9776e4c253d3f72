#!/usr/bin/env python3
"""Instructions each thread of the window's program runs until its first frame, beside the blank window's.

Wall and processor times move with the load others put on the machine; instruction counts do not.
Each program runs once under callgrind, threads apart (--separate-threads=yes), in a home folder
holding the start-up benchmark's store (bench_app_fixture). The window's thread is cut where it
says "first frame" (a dump before the slot that says it); the other threads are dumped as the line
arrives. Each thread is named by the work it is known for (the QML loader, the font and picture
lists, the store's workers, the render thread and the software GL rasteriser's threads on xcb);
offscreen the window's thread renders too.

Each program starts with an empty cache folder, as the first start after an install does: on xcb
its render thread then compiles every shader of the first frame. With --warm-starts N it starts
N times before the profiled start, in the same home folder, as the start-up benchmark's later
rounds find it. Those starts run under valgrind too (without a tool): Mesa's shader cache is
keyed by the processor valgrind presents, so a cache left by a start outside valgrind is missed
in full and the profile would show a first start again.

usage: startup_instructions.py QUILLORA_WINDOW BLANK FIXTURE [--platform NAME] [--warm-starts N]
(QUILLORA_WINDOW: build/src/app/quillora-window, the program the launcher runs)
"""
import argparse
import os
import re
import subprocess
import tempfile
import time

from startup_order import bench_environment, wait_for_first_frame

# What a thread is known by, looked for in its profile in this order.
KINDS = [
    ("QQmlTypeLoader::", "QML loader"),
    ("readFontAndPictureLists", "font and picture lists"),
    ("StoreWorker::", "store worker"),
    ("QRhi", "render thread"),
    # Mesa's software rasteriser (xcb under Xvfb) works on threads of its own.
    ("swrast_dri", "software GL rasteriser"),
    ("QDBusConnectionManager", "bus connection"),
    ("QQuickPixmapReader", "picture reader"),
]


def profile(program, fixture, platform, scratch, warm_starts=0):
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    env = bench_environment(home, platform)
    subprocess.run([fixture], env=env, check=True)
    for _ in range(warm_starts):
        warming = subprocess.Popen(["valgrind", "--tool=none", program], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_for_first_frame(warming)
            # Mesa writes its cache from a thread of its own, and the frames after the first
            # compile too: with less time a later start still missed one (the blank window's).
            time.sleep(6)
        finally:
            warming.terminate()
            warming.wait(60)
    out = os.path.join(scratch, "callgrind.out")
    # Both programs say "first frame" from a lambda connected to frameSwapped.
    process = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--separate-threads=yes",
         "--dump-before=*openMainWindow*lambda*impl*", "--dump-before=*sayFirstFrame*lambda*impl*",
         f"--callgrind-out-file={out}", program],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        wait_for_first_frame(process)
        subprocess.run(["callgrind_control", "--dump=first-frame", str(process.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        process.terminate()
        process.wait(60)
    # callgrind.out.1-01 is the window's thread up to the first frame; the dump on request that
    # follows holds the others (and the window's thread after it, which is left out).
    dumps = {}
    for name in os.listdir(scratch):
        match = re.fullmatch(r"callgrind\.out\.(\d+)-(\d+)", name)
        if match:
            dumps.setdefault(int(match.group(2)), []).append((int(match.group(1)), os.path.join(scratch, name)))
    if 1 not in dumps:
        # The launcher (src/app/quillora) hands over to the window's program with exec, which
        # callgrind does not follow: nothing it ran is profiled.
        raise RuntimeError(f"{program} left no profile of its window's thread: give the window's "
                           "program (build/src/app/quillora-window), not the launcher")
    threads = []
    for thread, parts in sorted(dumps.items()):
        part, path = min(parts)
        text = open(path, errors="replace").read()
        total = int(re.search(r"^summary: (\d+)", text, re.MULTILINE).group(1))
        kind = "window" if thread == 1 else next((label for key, label in KINDS if key in text), "other")
        threads.append((thread, kind, total))
    return threads


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quillora_window")
    parser.add_argument("blank")
    parser.add_argument("fixture")
    parser.add_argument("--platform", default=os.environ.get("QT_QPA_PLATFORM") or "offscreen")
    parser.add_argument("--warm-starts", type=int, default=0, metavar="N",
                        help="start each program N times first, so its caches are warm")
    args = parser.parse_args()
    results = {}
    for name, program in (("quillora", args.quillora_window), ("blank", args.blank)):
        with tempfile.TemporaryDirectory() as scratch:
            results[name] = profile(program, args.fixture, args.platform, scratch, args.warm_starts)
    caches = f"after {args.warm_starts} starts" if args.warm_starts else "empty caches"
    print(f"platform {args.platform}, {caches}: instructions until the first frame, millions")
    for name, threads in results.items():
        kinds = {}
        for _, kind, total in threads:
            kinds[kind] = kinds.get(kind, 0) + total
        listed = ", ".join(f"{kind} {total / 1e6:.1f}" for kind, total in sorted(kinds.items(), key=lambda kv: -kv[1])
                           if total >= 1e6)
        print(f"{name:9s} all threads {sum(kinds.values()) / 1e6:.1f}: {listed}")
        print("          by thread: " + ", ".join(f"{thread} {kind} {total / 1e6:.1f}"
                                                 for thread, kind, total in threads if total >= 1e5))
    window = {name: next(t for _, k, t in threads if k == "window") for name, threads in results.items()}
    print(f"window's thread, quillora to blank: {window['quillora'] / window['blank']:.2f}")


if __name__ == "__main__":
    main()
