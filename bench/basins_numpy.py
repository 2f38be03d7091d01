#!/usr/bin/python3
"""The basin map of newton-explore drawn the vectorised numpy way, for comparison.

Same grid (-4:4 x -4:4, 1024x1024, both ends of each range on the grid, top
row the largest imaginary part), same stop rule (a pixel stops once within
1e-3 of 1 or -2, or after 100 Newton steps, or when it becomes NaN), the
pixels still running compressed out at every step.  Prints the time and the
pixel count per root; given the path of build/bench/bench_explore it also runs
that benchmark's basin map on 1 and 2 threads and prints both ratios.

With --cubic it draws the map of z^3 - 1 as `basins --f 'z^3 - 1'` does:
a pixel stops once its step is within 1e-4 of max(|Re z|, |Im z|, the pixel
spacing), or when it becomes NaN, or after 100 steps; given the path of
build/bench/bench_basins it runs BM_basins_cubic_typed on 1 and 2 threads and
prints both ratios.

    /usr/bin/python3 bench/basins_numpy.py [build/bench/bench_explore]
    /usr/bin/python3 bench/basins_numpy.py --cubic [build/bench/bench_basins]

Run by hand, not in CI.
"""
import json
import subprocess
import sys
import time

import numpy as np

WIDTH = HEIGHT = 1024
STEPS = 100
REACHED = 1e-6  # squared distance: within 1e-3 of a root


def axis(first, last, count):
    index = np.arange(count, dtype=np.float64)
    middle, half = 0.5 * (first + last), 0.5 * (last - first)
    return middle + half * ((2 * index - (count - 1)) / (count - 1))


def basins(width=WIDTH, height=HEIGHT, steps=STEPS):
    re = axis(-4.0, 4.0, width)
    im = axis(4.0, -4.0, height)
    z = (re[np.newaxis, :] + 1j * im[:, np.newaxis]).ravel()
    count = np.zeros(z.size, dtype=np.uint16)
    index = np.arange(z.size)
    current = z.copy()
    for _ in range(steps):
        x, y = current.real, current.imag
        y2 = y * y
        done = ((x - 1) ** 2 + y2 < REACHED) | ((x + 2) ** 2 + y2 < REACHED) | np.isnan(current)
        if done.any():
            z[index[done]] = current[done]
            keep = ~done
            index, current = index[keep], current[keep]
        if index.size == 0:
            break
        f = (((current + 5) * current + 6) * current - 4) * current - 8
        df = ((4 * current + 15) * current + 12) * current - 4
        current = current - f / df
        count[index] += 1
    z[index] = current
    x, y2 = z.real, z.imag ** 2
    one = (x - 1) ** 2 + y2 < REACHED
    minus_two = (x + 2) ** 2 + y2 < REACHED
    return one, minus_two, count


STEP_TOLERANCE = 1e-4


def cubic_basins(width=WIDTH, height=HEIGHT, steps=STEPS):
    re = axis(-4.0, 4.0, width)
    im = axis(4.0, -4.0, height)
    floor = min(8.0 / (width - 1), 8.0 / (height - 1))
    z = (re[np.newaxis, :] + 1j * im[:, np.newaxis]).ravel()
    count = np.zeros(z.size, dtype=np.uint16)
    stopped = np.zeros(z.size, dtype=bool)
    index = np.arange(z.size)
    current = z.copy()
    for _ in range(steps):
        if index.size == 0:
            break
        step = (current ** 3 - 1) / (3 * current ** 2)
        current = current - step
        count[index] += 1
        scale = np.maximum(np.maximum(np.abs(current.real), np.abs(current.imag)), floor)
        tiny = np.maximum(np.abs(step.real), np.abs(step.imag)) <= STEP_TOLERANCE * scale
        ended = tiny | np.isnan(current)
        stopped[index[tiny]] = True
        z[index[ended]] = current[ended]
        keep = ~ended
        index, current = index[keep], current[keep]
    roots = np.exp(2j * np.pi * np.arange(3) / 3)
    nearest = np.argmin(np.abs(z[:, np.newaxis] - roots[np.newaxis, :]), axis=1)
    return [int(((nearest == k) & stopped).sum()) for k in range(3)], int((~stopped).sum())


def best_of_three(draw):
    """The map drawn after a small warm-up, three times: its result and the best time in ms."""
    draw(64, 64)
    times = []
    for _ in range(3):
        start = time.perf_counter()
        result = draw(WIDTH, HEIGHT)
        times.append(time.perf_counter() - start)
    return result, min(times) * 1000


def benchmark_real_times(program, benchmark_filter):
    """Each benchmark's wall time in ms, keyed by its argument (the threads)."""
    output = subprocess.run([program, f"--benchmark_filter={benchmark_filter}", "--benchmark_format=json"],
                            check=True, capture_output=True, text=True).stdout
    return {b["name"].split("/")[1]: b["real_time"] for b in json.loads(output)["benchmarks"]}


def cubic_main():
    with np.errstate(divide="ignore", invalid="ignore"):
        (counts, none), numpy_ms = best_of_three(cubic_basins)
    print(f"numpy {np.__version__}, z^3 - 1: {numpy_ms:.0f} ms (best of 3); "
          f"pixels: roots 1, w, w^2 {counts}, none {none}")
    if len(sys.argv) > 2:
        real = benchmark_real_times(sys.argv[2], "BM_basins_cubic_typed/")
        print(f"C++ through the tape, 1 thread: {real['1']:.1f} ms, 2 threads: {real['2']:.1f} ms")
        print(f"numpy / C++ 1 thread: {numpy_ms / real['1']:.1f}x; numpy / C++ 2 threads: {numpy_ms / real['2']:.1f}x")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--cubic":
        cubic_main()
        return
    (one, minus_two, _), numpy_ms = best_of_three(basins)
    print(f"numpy {np.__version__}: {numpy_ms:.0f} ms (best of 3); "
          f"pixels: root 1 {one.sum()}, root -2 {minus_two.sum()}, none {one.size - one.sum() - minus_two.sum()}")
    if len(sys.argv) > 1:
        real = benchmark_real_times(sys.argv[1], "BM_basins")
        print(f"C++ 1 thread: {real['1']:.1f} ms, 2 threads: {real['2']:.1f} ms")
        print(f"numpy / C++ 1 thread: {numpy_ms / real['1']:.1f}x; 1 thread / 2 threads: {real['1'] / real['2']:.2f}x")


if __name__ == "__main__":
    main()
