#!/usr/bin/env python3
"""The engine host's frames with the live-reload watch on (its default) and off (--no-watch).

The same scene, twenty boxes each wearing a texture of its own from a file (so twenty files
are watched), drawn for FRAMES frames under a fixed clock, timed side by side: with farm-bench
when it is installed (it pairs the runs and prints the ratio), else by this script, in turn.
Run it on a display:  tools/with-display.sh python3 bench/watch_frames.py [QEN] [FRAMES] [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BOXES = 20


def tga(r, g, b):
    """A 4 by 4 picture of one colour: an uncompressed 24-bit TGA file."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0])
    return header + bytes([b, g, r]) * 16


def write_scene(folder):
    textures, materials, boxes = [], [], []
    for i in range(BOXES):
        with open(os.path.join(folder, f"t{i}.tga"), "wb") as out:
            out.write(tga(10 * i, 255 - 10 * i, 128))
        textures.append(f'(t{i}, {{(filename, "t{i}.tga")}})')
        materials.append(f"(m{i}, {{(texture, qen(textures)(t{i}))}})")
        boxes.append(f"(b{i}, {{(x, {i % 5 - 2}), (y, {i // 5 - 2}), (z, -8), (material, qen(materials)(m{i}))}})")
    with open(os.path.join(folder, "scene.tvs"), "w") as out:
        out.write("qen(textures) = {" + ", ".join(textures) + "};\n")
        out.write("qen(materials) = {" + ", ".join(materials) + "};\n")
        out.write("qen(scenes)(cur)(instances)(primitives) = {" + ", ".join(boxes) + "};\n")


def own_timing(commands, runs, folder):
    """Wall seconds of each command, run in turn; the medians and their ratio."""
    times = [[], []]
    for _ in range(runs):
        for i, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[i].append(time.perf_counter() - start)
    on, off = statistics.median(times[0]), statistics.median(times[1])
    print(f"watch on  (default):    median {on:.3f} s  min {min(times[0]):.3f}  max {max(times[0]):.3f}")
    print(f"watch off (--no-watch): median {off:.3f} s  min {min(times[1]):.3f}  max {max(times[1]):.3f}")
    print(f"on / off: {on / off:.3f}")


def main():
    qen = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tools/qen/qen")
    frames = sys.argv[2] if len(sys.argv) > 2 else "500"
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    folder = tempfile.mkdtemp(prefix="watch_frames_")
    try:
        write_scene(folder)
        common = ["--frames", frames, "--fixed-dt", "0.01", "scene.tvs"]
        on, off = [qen] + common, [qen, "--no-watch"] + common
        bench = shutil.which("farm-bench")
        if bench:
            subprocess.run([bench, "-n", str(runs), "--timeout", "1200", "--vs", " ".join(off), "--"] + on,
                           cwd=folder, check=True)
        else:
            own_timing([on, off], runs, folder)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
