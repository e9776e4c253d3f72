#!/usr/bin/env python3
"""Writes src/app/startup_functions.ld: the functions of the window's program that its start runs.

The window's link places them side by side ahead of the rest of the program's code (each function
is a section of its own), so the start touches, and keeps resident, a few hundred kilobytes of the
program's code rather than pages all over its megabytes. The program runs under callgrind in a home
folder holding the start-up benchmark's store (bench_app_fixture) until its first frame and a few
seconds of idle; every function of the program that ran by then is listed, in the order callgrind
first met it. Run it again when start-up changes much: a function missing from the list still
works, it only sits among the others.

usage: startup_order.py QUILLORA_WINDOW FIXTURE [--out FILE] [--idle SECONDS]
"""
import argparse
import os
import re
import select
import subprocess
import tempfile
import time


def bench_environment(home, platform="offscreen"):
    """The start-up benchmarks' environment: a home folder of their own, and no bus, so the
    program runs alone and reaches no keyring."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "QT_QPA_PLATFORM": platform,
        "QT_LOGGING_RULES": "quillora.startup.debug=true",
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/quillora-bench",
    })
    return env


def wait_for_first_frame(process, timeout=300):
    """Reads the program's log until it says "first frame"; a program that ends or takes longer
    than `timeout` seconds first is an error."""
    seen = b""
    deadline = time.monotonic() + timeout
    while b"first frame" not in seen:
        if time.monotonic() > deadline or process.poll() is not None:
            raise RuntimeError("the window never showed a frame:\n" + seen.decode(errors="replace")[-2000:])
        ready, _, _ = select.select([process.stderr], [], [], 1.0)
        if ready:
            seen += os.read(process.stderr.fileno(), 65536)


def run_profiled(program, fixture, idle, out_dir):
    home = os.path.join(out_dir, "home")
    os.makedirs(home)
    env = bench_environment(home)
    subprocess.run([fixture], env=env, check=True)
    profile = os.path.join(out_dir, "callgrind.out")
    process = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}", program],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        wait_for_first_frame(process)
        # The settled start (its garbage released, the rest of the lists read) is part of it.
        end = time.monotonic() + idle
        while time.monotonic() < end:
            ready, _, _ = select.select([process.stderr], [], [], 0.5)
            if ready:
                os.read(process.stderr.fileno(), 65536)
        subprocess.run(["callgrind_control", "--dump", str(process.pid)], check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        process.terminate()
        process.wait(60)
    dumps = sorted(name for name in os.listdir(out_dir) if name.startswith("callgrind.out."))
    if not dumps:
        raise RuntimeError("callgrind wrote no profile")
    return os.path.join(out_dir, dumps[0])


def functions_run(profile, program):
    program = os.path.realpath(program)
    objects, names, order = {}, {}, []
    current_object = current_function = None
    listed = set()
    pattern = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")
    with open(profile, errors="replace") as lines:
        for line in lines:
            match = pattern.match(line.rstrip("\n"))
            if not match:
                continue
            kind, number, name = match.groups()
            table = objects if kind.endswith("ob") else names
            if name is not None:
                table[number] = name
            if kind == "ob":
                current_object = objects[number]
                if current_object != "???":
                    current_object = os.path.realpath(current_object)
            elif kind == "fn":
                current_function = names[number]
                # Callgrind names no object for code in a section the list placed before.
                if current_object in (program, "???") and current_function not in listed:
                    listed.add(current_function)
                    order.append(current_function)
    return order


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("fixture")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "../../src/app/startup_functions.ld"))
    parser.add_argument("--idle", type=float, default=6.0)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        functions = functions_run(run_profiled(args.program, args.fixture, args.idle, scratch), args.program)
    # Only code of a function section of its own can be placed; static initialisers sit together
    # in .text.startup already.
    sections = [f for f in functions if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", f)
                and not f.startswith("_GLOBAL__sub_I")]
    # A constructor or destructor is named by its complete-object symbol, an alias of the base
    # object's one, whose name its section carries.
    aliases = []
    for name in sections:
        for complete, base in (("C1E", "C2E"), ("D1Ev", "D2Ev")):
            if complete in name:
                aliases.append(name.replace(complete, base, 1))
    listed = set(sections)
    sections += [a for a in dict.fromkeys(aliases) if a not in listed]
    with open(args.out, "w") as out:
        out.write("/* The functions the window's start runs, side by side ahead of the rest of its code.\n"
                  "   Written by bench/app/startup_order.py; a name no longer in the program is passed over. */\n"
                  "SECTIONS\n{\n  .text.startup_run :\n  {\n")
        for name in sections:
            out.write(f"    *(.text.{name})\n")
        out.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"{len(sections)} functions written to {args.out}")


if __name__ == "__main__":
    main()
