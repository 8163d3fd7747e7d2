#!/usr/bin/env python3
"""Benchmarks of the Python module kavro, run by bench.sh (PYTHONPATH names the built
package):

  python_bench.py read TOOL FILE           one run in this process: open FILE and read
                                           every spectrum's peaks with TOOL (kavro,
                                           kavro_index: f[i] for each position, or
                                           pymzml); prints a TSV line
  python_bench.py dask WORKERS COUNT FILE  the peaks of COUNT copies of FILE read on a
                                           LocalCluster of WORKERS processes
  python_bench.py table DIR REPS FILE...   every row, each run REPS times in a fresh
                                           process, as a Markdown table

Times are wall seconds after the imports; RSS is the process's peak resident size.
"""
import os
import resource
import subprocess
import sys
import time


def cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def read_kavro(path):
    import kavro
    spectra = peaks = 0
    total = 0.0
    with kavro.open(path) as f:
        for s in f.spectra():
            spectra += 1
            peaks += s.mz.size
            total += float(s.intensity.sum())
    return spectra, peaks, total


def read_kavro_index(path):
    import kavro
    spectra = peaks = 0
    total = 0.0
    with kavro.open(path) as f:
        for i in range(len(f)):
            s = f[i]
            spectra += 1
            peaks += s.mz.size
            total += float(s.intensity.sum())
    return spectra, peaks, total


def read_pymzml(path):
    import pymzml
    spectra = peaks = 0
    total = 0.0
    for s in pymzml.run.Reader(path):
        mz, intensity = s.mz, s.i
        spectra += 1
        peaks += len(mz)
        total += float(sum(intensity)) if not hasattr(intensity, "sum") else float(intensity.sum())
    return spectra, peaks, total


def file_peaks(f):
    """Peaks and intensity sum of one open file, read in a worker: only these travel."""
    peaks, total = 0, 0.0
    for s in f.spectra():
        peaks += s.mz.size
        total += float(s.intensity.sum())
    return peaks, total


def read(tool, path):
    import numpy  # noqa: F401  (imported before the clock, as kavro needs it)
    if tool.startswith("kavro"):
        import kavro  # noqa: F401
    else:
        import pymzml  # noqa: F401
    readers = {"kavro": read_kavro, "kavro_index": read_kavro_index, "pymzml": read_pymzml}
    cpu, start = cpu_seconds(), time.perf_counter()
    spectra, peaks, total = readers[tool](path)
    seconds, cpu = time.perf_counter() - start, cpu_seconds() - cpu
    print(f"TSV\t{tool}\t{os.path.basename(path)}\t{seconds:.3f}\t{spectra}\t{peaks}\t{total:.6g}\t{rss_mib():.1f}"
          f"\t{cpu:.3f}")


def pin_process(core):
    """Binds every thread of this process (and so the threads it starts) to core."""
    for tid in os.listdir("/proc/self/task"):
        os.sched_setaffinity(int(tid), {core})


def dask(workers, count, path):
    import tempfile

    import distributed
    import kavro.dask
    with tempfile.TemporaryDirectory() as scratch, \
            distributed.LocalCluster(n_workers=workers, processes=True, threads_per_worker=1, dashboard_address=None,
                                     silence_logs=50, local_directory=scratch) as cluster, \
            distributed.Client(cluster) as client:
        # Each worker gets a core of its own, before its first file sizes kavro's budget of
        # read-ahead helpers from its affinity: one process then never takes both cores,
        # and the row measures how the work spreads over workers.
        cores = sorted(os.sched_getaffinity(0))
        for k, worker in enumerate(sorted(client.scheduler_info()["workers"])):
            client.run(pin_process, cores[k % len(cores)], workers=[worker])
        client.run(lambda: __import__("kavro"))  # the workers import kavro before the clock
        start = time.perf_counter()
        results = kavro.dask.map_files(file_peaks, [path] * count, client)
        seconds = time.perf_counter() - start
    peaks = sum(p for p, _ in results)
    print(f"TSV\tdask{workers}\t{count}x{os.path.basename(path)}\t{seconds:.3f}\t{count}\t{peaks}\t"
          f"{sum(t for _, t in results):.6g}\t{rss_mib():.1f}\t-")


def run(args, reps):
    """Each of reps fresh runs of this script with args: the TSV fields of the fastest."""
    best = None
    for _ in range(reps):
        out = subprocess.run([sys.executable, __file__, *args], capture_output=True, text=True)
        line = next((l for l in out.stdout.splitlines() if l.startswith("TSV\t")), None)
        if line is None:
            return None, (out.stderr.strip().splitlines() or ["no output"])[-1]
        fields = line.split("\t")[1:]
        if best is None or float(fields[2]) < float(best[2]):
            best = fields
    return best, None


# Largest kavro/pymzML ratio per file; 0.1 for the others.
TARGETS = {"small_spectra.mzML": 0.12}


def table(folder, reps, files):
    print(f"\nPython: kavro against pymzML on {os.cpu_count()} cores, load average "
          f"{' '.join(open('/proc/loadavg').read().split()[:3])}; min of {reps} runs, each in a fresh process; "
          "times in s after the imports (CPU: of the fastest run, all threads); RSS in MiB\n")
    print("| request | file | kavro min | kavro CPU | kavro RSS | pymzML min | pymzML CPU | pymzML RSS | kavro/pymzML "
          "| CPU ratio | same peaks | target | met |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---|")
    for name in files:
        path = os.path.join(folder, name)
        target = TARGETS.get(name, 0.1)
        if not os.path.exists(path):
            print(f"| open + all peaks | {name} | - | - | - | - | - | - | - | - | - | ≤ {target}x | missing file |")
            continue
        k, kerr = run(["read", "kavro", path], reps)
        p, perr = run(["read", "pymzml", path], reps)
        ratio = f"{float(k[2]) / float(p[2]):.3f}" if k and p else "-"
        cpu_ratio = f"{float(k[7]) / float(p[7]):.3f}" if k and p else "-"
        same = "-" if not (k and p) else ("yes" if k[4] == p[4] else f"NO ({k[4]} vs {p[4]} peaks)")
        met = "-" if ratio == "-" else ("yes" if float(ratio) <= target else "NO")
        rss_met = "-" if not k else ("yes" if float(k[6]) <= 64 else "NO")
        print(f"| open + all peaks | {name} | {k[2] if k else kerr} | {k[7] if k else '-'} | {k[6] if k else '-'} | "
              f"{p[2] if p else perr} | {p[7] if p else '-'} | {p[6] if p else '-'} | {ratio} | {cpu_ratio} | {same} | "
              f"≤ {target}x; RSS ≤ 64 MiB | {met}; RSS {rss_met} |")
        # f[i] for every position against the iteration just measured (its time in the
        # pymzML columns): both read each spectrum once.
        x, xerr = run(["read", "kavro_index", path], reps)
        ratio = f"{float(x[2]) / float(k[2]):.3f}" if x and k else "-"
        cpu_ratio = f"{float(x[7]) / float(k[7]):.3f}" if x and k else "-"
        same = "-" if not (x and k) else ("yes" if x[4] == k[4] else f"NO ({x[4]} vs {k[4]} peaks)")
        met = "-" if ratio == "-" else ("yes" if float(ratio) <= 1.1 else "NO")
        print(f"| f[i].mz for every i, against iterating spectra() | {name} | {x[2] if x else xerr} | "
              f"{x[7] if x else '-'} | {x[6] if x else '-'} | {k[2] if k else kerr} | {k[7] if k else '-'} | "
              f"{k[6] if k else '-'} | {ratio} | {cpu_ratio} | {same} | ≤ 1.1x of iterating | {met} |")
    plain = os.path.join(folder, files[0])
    if os.path.exists(plain):
        one, err1 = run(["dask", "1", "16", plain], reps)
        two, err2 = run(["dask", "2", "16", plain], reps)
        ratio = f"{float(two[2]) / float(one[2]):.2f}" if one and two else "-"
        met = "-" if ratio == "-" else ("yes" if float(ratio) <= 0.6 else "NO")
        print(f"| Dask: all peaks of 16 files, 2 worker processes against 1 (a core each) | 16x{files[0]} | "
              f"{two[2] if two else err2} | - | - | {one[2] if one else err1} (1 worker) | - | - | {ratio} | - | "
              f"{'yes' if one and two and one[4] == two[4] else '-'} | ≤ 0.6x of 1 worker | {met} |")


def main(argv):
    if argv[:1] == ["read"]:
        read(argv[1], argv[2])
    elif argv[:1] == ["dask"]:
        dask(int(argv[1]), int(argv[2]), argv[3])
    elif argv[:1] == ["table"]:
        table(argv[1], int(argv[2]), argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
