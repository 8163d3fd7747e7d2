# Imaging runs through the Python module: every value and pixel of the generated grids
# (values that follow from x, y and the peak number, see scripts/make_imzml.py), ion
# images against a brute-force sum over the pixels, the example pair and damaged forms.
import math
import shutil

import numpy as np
import pytest

import kavro

WIDTH, HEIGHT, PEAKS = 6, 4, 400


def value(j, x, y):
    if j == 200:
        return 1000 + x * y
    if j == 302:
        return 5000 if (x + y) % 2 == 0 else 0
    if j == 361:
        return 2000 + x
    return (7 * x + 13 * y + 3 * j) % 101


def expected(x, y, processed):
    js = [j for j in range(PEAKS) if not processed or j in (200, 302, 361) or (j + x + y) % 3 != 0]
    return np.array([100 + 0.25 * j for j in js]), np.array([float(value(j, x, y)) for j in js])


@pytest.mark.parametrize("mode", ["continuous", "processed"])
def test_grids_read_every_value_pixel_and_image(testdata, mode):
    processed = mode == "processed"
    with kavro.open(str(testdata / "imzml" / f"grid-{mode}.imzML")) as f:
        assert f.spectrum_count() == WIDTH * HEIGHT - 1
        for i in range(f.spectrum_count()):
            x, y = i % WIDTH + 1, i // WIDTH + 1
            assert f.pixel(i) == (x, y, 0)
            peaks = f.peaks(i)
            mz, intensity = peaks.mz, peaks.intensity
            want_mz, want_intensity = expected(x, y, processed)
            assert np.array_equal(mz, want_mz), i
            assert np.array_equal(intensity, want_intensity), i
        info = f.image_info()
        assert (info["width"], info["height"]) == (WIDTH, HEIGHT)
        assert (info["pixel_size_x"], info["pixel_size_y"]) == (25.0, 50.0)
        assert info["storage"] == mode
        assert info["scan_pattern"] == ["top down", "flyback", "horizontal line scan", "linescan left right"]

        targets = [150.0, 175.5, 190.25, 120.1]
        for kw, half in (({"da": 0.3}, lambda t: 0.3), ({"ppm": 2000}, lambda t: t * 2000e-6)):
            for how in ("sum", "max"):
                images = f.ion_image(targets, mode=how, **kw)
                assert images.shape == (len(targets), HEIGHT, WIDTH)
                for t, target in enumerate(targets):
                    for y in range(1, HEIGHT + 1):
                        for x in range(1, WIDTH + 1):
                            got = images[t, y - 1, x - 1]
                            if (x, y) == (WIDTH, HEIGHT):
                                assert math.isnan(got)
                                continue
                            mz, intensity = expected(x, y, processed)
                            inside = intensity[(mz >= target - half(target)) & (mz <= target + half(target))]
                            want = inside.sum() if how == "sum" else (inside.max() if inside.size else 0.0)
                            assert got == want, (target, x, y, how)
        planted = f.ion_image([150.0, 175.5, 190.25], da=0.01)
        assert planted[0, 2, 4] == 1015  # x=5, y=3: 1000 + x * y
        assert planted[1, 1, 1] == 5000 and planted[1, 1, 2] == 0
        assert planted[2, 3, 3] == 2004


def test_example_pair_reads_the_ibd(testdata):
    sums = [121.85039039868471, 182.31835420101888, 161.8091904482675, 200.9633277092539, 135.30584173158496,
            108.39597418421639, 127.84664447846832, 168.27018147522492, 243.5395066031077]
    for name in ("Example_Continuous", "Example_Processed"):
        with kavro.open(str(testdata / "imzml" / f"{name}.imzML")) as f:
            for i in range(9):
                peaks = f.peaks(i)
                mz, intensity = peaks.mz, peaks.intensity
                assert len(mz) == 8399 and mz[0] == 100.08333587646484
                assert sum(intensity.tolist()) == sums[i]
                assert f.pixel(i) == (i % 3 + 1, i // 3 + 1, 0)
            assert any(t.accession == "IMS:1000080" and t.name == "universally unique identifier"
                       for t in f.run_terms())


def test_damaged_ibd_raises_the_modules_errors(testdata, tmp_path):
    shutil.copy(testdata / "imzml" / "Example_Continuous.imzML", tmp_path / "run.imzML")
    with pytest.raises(kavro.Error) as missing:
        kavro.open(str(tmp_path / "run.imzML"))
    assert "run.ibd" in str(missing.value)
    data = bytearray((testdata / "imzml" / "Example_Continuous.ibd").read_bytes())
    data[0] ^= 0xFF
    (tmp_path / "RUN.IBD").write_bytes(bytes(data))
    with kavro.open(str(tmp_path / "run.imzML")) as f:
        assert f.spectrum_count() == 9
        with pytest.raises(kavro.MalformedDataError, match=r"pixel x=1, y=1"):
            f.peaks(0)
        with pytest.raises(kavro.MalformedDataError):
            f.ion_image([500.0])


@pytest.mark.parametrize("mode", ["continuous", "processed"])
def test_large_generated_run_reads_exactly(tmp_path, mode):
    # 200 x 150 pixels written now by the script the fixtures come from; every spectrum's
    # pixel and values, and the three planted images, checked exactly.
    import pathlib
    import subprocess
    import sys
    width, height, peaks = 200, 150, 362
    script = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "make_imzml.py"
    subprocess.run([sys.executable, str(script), str(tmp_path / "big"), str(width), str(height), mode, str(peaks)],
                   check=True)
    processed = mode == "processed"
    j = np.arange(peaks)
    planted = np.isin(j, [200, 302, 361])
    with kavro.open(str(tmp_path / "big.imzML")) as f:
        assert f.spectrum_count() == width * height - 1
        for i in range(f.spectrum_count()):
            x, y = i % width + 1, i // width + 1
            assert f.pixel(i) == (x, y, 0)
            values = ((7 * x + 13 * y + 3 * j) % 101).astype(float)
            values[200], values[302], values[361] = 1000 + x * y, 5000 if (x + y) % 2 == 0 else 0, 2000 + x
            keep = (planted | ((j + x + y) % 3 != 0)) if processed else np.ones(peaks, bool)
            p = f.peaks(i)
            assert np.array_equal(p.mz, 100 + 0.25 * j[keep]), i
            assert np.array_equal(p.intensity, values[keep]), i
        images = f.ion_image([150.0, 175.5, 190.25], da=0.01)
    xs, ys = np.meshgrid(np.arange(1, width + 1), np.arange(1, height + 1))
    expected = np.stack([1000.0 + xs * ys, np.where((xs + ys) % 2 == 0, 5000.0, 0.0), 2000.0 + xs])
    expected[:, height - 1, width - 1] = np.nan
    assert np.array_equal(images, expected, equal_nan=True)
