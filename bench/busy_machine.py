#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Pictures on a busy machine: N kpx-convert runs at once of one large progressive JPEG (made
# here with ImageMagick), each of which must succeed however long the machine keeps it waiting,
# and the processor time a picture that never ends is given (two seconds, its own). The runs are
# children of this script, which reaps every process below it (a subreaper), so that the
# processor time of the readers and decoding processes is counted.
# Usage: bench/busy_machine.py [BUILD_DIR] [RUNS_AT_ONCE]
import ctypes
import os
import resource
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
at_once = int(sys.argv[2]) if len(sys.argv) > 2 else 30
convert = os.path.join(build, "bin", "kpx-convert")
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER


def reap_all():
    while True:
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            return


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_at_once(count, args, output=True):
    before, start = cpu_of_children(), time.time()
    runs = [subprocess.Popen(args + ([f"out{i}.ans"] if output else []), stderr=subprocess.PIPE) for i in range(count)]
    failures = []
    for run in runs:
        message = run.stderr.read().decode(errors="replace").strip()
        if run.wait() != 0:
            failures.append(message)
    reap_all()
    return failures, time.time() - start, cpu_of_children() - before


with tempfile.TemporaryDirectory() as folder:
    os.chdir(folder)
    # About 9 MB: a noisy 5200 x 3600 photo, progressive.
    subprocess.run(["convert", "-size", "5200x3600", "gradient:navy-orange", "-attenuate", "0.6", "+noise", "Gaussian",
                    "-interlace", "JPEG", "-quality", "92", "big.jpg"], check=True)
    # A progressive JPEG whose last scan repeats 40,000 times: it never finishes in time.
    subprocess.run(["convert", "-size", "64x64", "xc:gray", "-interlace", "JPEG", "small.jpg"], check=True)
    small = bytearray(open("small.jpg", "rb").read())
    sof = small.find(b"\xff\xc2")
    small[sof + 5:sof + 9] = bytes([4000 >> 8, 4000 & 255, 4000 >> 8, 4000 & 255])
    last, end = small.rfind(b"\xff\xda"), small.rfind(b"\xff\xd9")
    open("spin.jpg", "wb").write(bytes(small[:end]) + bytes(small[last:end]) * 40000 + bytes(small[end:]))
    subprocess.run(["convert", "-size", "8x8", "xc:blue", "tiny.png"], check=True)
    print(f"big.jpg: {os.path.getsize('big.jpg') / 1e6:.1f} MB, {os.cpu_count()} cores")

    fit = [convert, "--fit", "--dither", "floyd", "--format", "ans23"]
    _, wall, cpu = run_at_once(1, fit + ["big.jpg"])
    print(f"one conversion: {wall:.1f} s, {cpu:.2f} s of processor time")
    failures, wall, cpu = run_at_once(at_once, fit + ["big.jpg"])
    print(f"{at_once} at once: {at_once - len(failures)} succeeded, {len(failures)} failed, {wall:.1f} s, "
          f"{cpu / at_once:.2f} s of processor time each")
    for message in sorted(set(failures)):
        print("  " + message)

    _, _, base = run_at_once(1, [convert, "--format", "ans23", "tiny.png"])
    for before in ("nothing", "a spinning picture"):
        spins = 1 if before == "nothing" else 2
        # On one core: one reader, one decoding process, the pictures one after the other.
        failures, _, cpu = run_at_once(1, ["taskset", "-c", "0", convert, "--format", "ans23", "--out-dir", "."]
                                       + ["spin.jpg"] * spins, False)
        print(f"spinning picture after {before}: {(cpu - base) / spins:.2f} s of processor time each "
              f"({failures[0].splitlines()[0] if failures else 'no message'})")
