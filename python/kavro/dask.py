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
"""
import functools

import numpy as np

import kavro

__all__ = ["map_files", "file_tic", "tic_table", "xic_table"]


def _with_file(path, func, args, kwargs):
    with kavro.open(path) as f:
        return func(f, *args, **kwargs)


def map_files(func, paths, client=None, *args, **kwargs):
    """[func(f, *args, **kwargs) for each path], f being the path opened with kavro.

    With a client, each call runs as a task on the cluster (in the worker that holds it)
    and only its result comes back; results are in the order of paths. func must be
    picklable (a module-level function, or anything cloudpickle takes).
    """
    paths = list(paths)
    task = functools.partial(_with_file, func=func, args=args, kwargs=kwargs)
    if client is None:
        return [task(p) for p in paths]
    futures = client.map(task, paths, pure=False)
    return client.gather(futures)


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


def tic_table(paths, client=None):
    """The TIC of every run in one table: a dict of numpy arrays, one row per spectrum.

    Columns: "file" (position of the run in paths), "index", "ms_level",
    "retention_time" and "tic" as file_tic() gives them; rows in the order of paths,
    then of the spectra. pandas.DataFrame(table) makes a data frame of it.
    """
    parts = map_files(file_tic, paths, client)
    columns = ["index", "ms_level", "retention_time", "tic"]
    table = {"file": np.concatenate([np.full(len(p["index"]), k, dtype=np.int32) for k, p in enumerate(parts)])
             if parts else np.zeros(0, dtype=np.int32)}
    for c in columns:
        table[c] = np.concatenate([p[c] for p in parts]) if parts else np.zeros(0)
    return table


def _file_xic(f, targets, ppm, da, mode, ms_level):
    return kavro.xic(f, targets, ppm=ppm, da=da, mode=mode, ms_level=ms_level)


def xic_table(paths, targets, client=None, *, ppm=None, da=None, mode="sum", ms_level=1):
    """The ion chromatograms of targets (m/z values) across runs.

    Each run's chromatograms come from kavro.xic() (the native MsFile.xic(); ppm, da,
    mode and ms_level as it takes them) in the worker that reads it. Returns
    a dict: "targets" (the m/z values), "times" and "intensities" (one entry per run:
    the times of its spectra of ms_level, and an array of shape (len(targets),
    len(times))), and "area" (shape (len(paths), len(targets)): each chromatogram's
    sum of intensity * time step by the trapezoid rule).
    """
    targets = np.asarray(targets, dtype=np.float64).reshape(-1)
    parts = map_files(_file_xic, paths, client, targets, ppm, da, mode, ms_level)
    area = np.zeros((len(parts), len(targets)))
    for k, (times, intensities) in enumerate(parts):
        if len(times) > 1:
            area[k] = np.trapz(intensities, times, axis=1)
    return {
        "targets": targets,
        "times": [t for t, _ in parts],
        "intensities": [i for _, i in parts],
        "area": area,
    }
