"""Work over many data files on a dask.distributed cluster.

Each task opens its file with kavro inside the worker and returns only its result, so no
peak arrays travel unless the function returns them. With ``client=None`` the same work
runs in this process, one file after the other.

    from dask.distributed import Client, LocalCluster
    import kavro.dask

    with LocalCluster(n_workers=2, threads_per_worker=1) as cluster, Client(cluster) as client:
        table = kavro.dask.tic_table(paths, client)

On a real cluster the paths must name the same files on every worker (a shared file
system), and ``Client("tcp://scheduler:8786")`` takes the place of the LocalCluster.

A file that cannot be read raises by default; ``errors="skip"`` leaves it out and goes on
with the others, ``errors="collect"`` does the same and also returns a table of the
failures, one row per file:

    table, failed = kavro.dask.tic_table(paths, client, errors="collect")
    for path, error, message in zip(failed["path"], failed["error"], failed["message"]):
        print(path, error, message)
"""
import functools

import numpy as np

import kavro

__all__ = ["map_files", "file_tic", "tic_table", "xic_table"]

_ERRORS = ("raise", "skip", "collect")


def _with_file(path, func, args, kwargs, catch=False):
    try:
        with kavro.open(path) as f:
            result = func(f, *args, **kwargs)
    except Exception as e:
        if not catch:
            raise
        return False, (type(e).__name__, str(e))
    return (True, result) if catch else result


def _error_table(failures):
    """The per-file error table of [(position, path, (class name, message))]."""
    return {
        "file": np.array([k for k, _, _ in failures], dtype=np.int32),
        "path": np.array([p for _, p, _ in failures], dtype=object),
        "error": np.array([e[0] for _, _, e in failures], dtype=object),
        "message": np.array([e[1] for _, _, e in failures], dtype=object),
    }


def _map(func, paths, client, args, kwargs, errors):
    """(results in the order of paths, None for a file that failed; its failures)."""
    if errors not in _ERRORS:
        raise ValueError(f'errors must be "raise", "skip" or "collect", not {errors!r}')
    paths = list(paths)
    catch = errors != "raise"
    task = functools.partial(_with_file, func=func, args=args, kwargs=kwargs, catch=catch)
    if client is None:
        outcomes = [task(p) for p in paths]
    else:
        outcomes = client.gather(client.map(task, paths, pure=False))
    if not catch:
        return outcomes, []
    results, failures = [], []
    for k, (path, (ok, value)) in enumerate(zip(paths, outcomes)):
        results.append(value if ok else None)
        if not ok:
            failures.append((k, str(path), value))
    return results, failures


def _answer(result, failures, errors):
    return (result, _error_table(failures)) if errors == "collect" else result


def map_files(func, paths, client=None, *args, errors="raise", **kwargs):
    """[func(f, *args, **kwargs) for each path], f being the path opened with kavro.

    With a client, each call runs as a task on the cluster (in the worker that holds it)
    and only its result comes back; results are in the order of paths. func must be
    picklable (a module-level function, or anything cloudpickle takes).

    errors says what a file whose open or func fails does: "raise" (the default) raises
    its exception; "skip" puts None in its place and goes on with the others; "collect"
    does the same and returns (results, error table), the table a dict of columns, one
    row per failed file: "file" (its position in paths), "path", "error" (the
    exception's class name, e.g. "MalformedDataError") and "message"
    (pandas.DataFrame(table) makes a data frame of it).
    """
    results, failures = _map(func, paths, client, args, kwargs, errors)
    return _answer(results, failures, errors)


def file_tic(f):
    """The total ion current of every spectrum of the open file f, from the headers.

    Returns a dict of numpy arrays: "index", "ms_level" (0 when not said),
    "retention_time" (seconds, NaN when unknown) and "tic" (the file's value, else the
    sum of the intensities; NaN when neither can be had).
    """
    index, level, rt, tic = [], [], [], []
    for s in f.spectra(peaks=False):
        index.append(s.index)
        level.append(s.ms_level or 0)
        t = s.retention_time
        rt.append(np.nan if t is None else t)
        c = s.total_ion_current
        tic.append(np.nan if c is None else c)
    return {
        "index": np.array(index, dtype=np.int64),
        "ms_level": np.array(level, dtype=np.int32),
        "retention_time": np.array(rt, dtype=np.float64),
        "tic": np.array(tic, dtype=np.float64),
    }


def tic_table(paths, client=None, *, errors="raise"):
    """The TIC of every run in one table: a dict of numpy arrays, one row per spectrum.

    Columns: "file" (position of the run in paths), "index", "ms_level",
    "retention_time" and "tic" as file_tic() gives them; rows in the order of paths,
    then of the spectra. pandas.DataFrame(table) makes a data frame of it. errors as
    map_files() takes it: a file that fails gives no rows ("skip", "collect"), and
    "collect" returns (table, error table).
    """
    parts, failures = _map(file_tic, paths, client, (), {}, errors)
    read = [(k, p) for k, p in enumerate(parts) if p is not None]
    columns = ["index", "ms_level", "retention_time", "tic"]
    table = {"file": np.concatenate([np.full(len(p["index"]), k, dtype=np.int32) for k, p in read])
             if read else np.zeros(0, dtype=np.int32)}
    for c in columns:
        table[c] = np.concatenate([p[c] for _, p in read]) if read else np.zeros(0)
    return _answer(table, failures, errors)


def _file_xic(f, targets, ppm, da, mode, ms_level):
    return kavro.xic(f, targets, ppm=ppm, da=da, mode=mode, ms_level=ms_level)


def xic_table(paths, targets, client=None, *, ppm=None, da=None, mode="sum", ms_level=1, errors="raise"):
    """The ion chromatograms of targets (m/z values) across runs.

    Each run's chromatograms come from kavro.xic() (the native MsFile.xic(); ppm, da,
    mode and ms_level as it takes them) in the worker that reads it. Returns
    a dict: "targets" (the m/z values), "times" and "intensities" (one entry per run:
    the times of its spectra of ms_level, and an array of shape (len(targets),
    len(times))), and "area" (shape (len(paths), len(targets)): each chromatogram's
    sum of intensity * time step by the trapezoid rule). errors as map_files() takes
    it: a run that fails has None as its times and intensities and NaN areas ("skip",
    "collect"), and "collect" returns (table, error table).
    """
    targets = np.asarray(targets, dtype=np.float64).reshape(-1)
    parts, failures = _map(_file_xic, paths, client, (targets, ppm, da, mode, ms_level), {}, errors)
    area = np.zeros((len(parts), len(targets)))
    for k, part in enumerate(parts):
        if part is None:
            area[k] = np.nan
            continue
        times, intensities = part
        if len(times) > 1:
            area[k] = np.trapz(intensities, times, axis=1)
    table = {
        "targets": targets,
        "times": [None if p is None else p[0] for p in parts],
        "intensities": [None if p is None else p[1] for p in parts],
        "area": area,
    }
    return _answer(table, failures, errors)
