package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// Imaging runs through MsFile: every value and pixel of the generated grids (values that
// follow from x, y and the peak number, see scripts/make_imzml.py), ion images against a
// brute-force sum, the example pair's values, and the damaged forms' exceptions.
class ImagingTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));
    static final int WIDTH = 6, HEIGHT = 4, PEAKS = 400;

    static double value(int j, int x, int y) {
        if (j == 200) return 1000 + x * y;
        if (j == 302) return (x + y) % 2 == 0 ? 5000 : 0;
        if (j == 361) return 2000 + x;
        return (7 * x + 13 * y + 3 * j) % 101;
    }

    static boolean kept(int j, int x, int y, boolean processed) {
        return !processed || j == 200 || j == 302 || j == 361 || (j + x + y) % 3 != 0;
    }

    @ParameterizedTest
    @ValueSource(strings = {"continuous", "processed"})
    void gridsReadEveryValuePixelAndImage(String mode) throws Exception {
        boolean processed = mode.equals("processed");
        try (MsFile file = MsFile.open(TESTDATA.resolve("imzml/grid-" + mode + ".imzML"))) {
            assertEquals(WIDTH * HEIGHT - 1, file.spectrumCount());
            for (int i = 0; i < file.spectrumCount(); ++i) {
                int x = i % WIDTH + 1, y = i / WIDTH + 1;
                assertArrayEquals(new long[] {x, y, 0}, file.pixel(i).orElseThrow());
                Peaks p = file.peaks(i);
                int k = 0;
                for (int j = 0; j < PEAKS; ++j) {
                    if (!kept(j, x, y, processed)) continue;
                    assertEquals(100 + 0.25 * j, p.mz()[k], "spectrum " + i + " peak " + j);
                    assertEquals(value(j, x, y), p.intensity()[k], "spectrum " + i + " peak " + j);
                    ++k;
                }
                assertEquals(k, p.mz().length);
            }
            ImageInfo info = file.imageInfo();
            assertEquals(WIDTH, info.width());
            assertEquals(HEIGHT, info.height());
            assertEquals(25.0, info.pixelSizeX());
            assertEquals(50.0, info.pixelSizeY());
            assertEquals(mode, info.storage());
            assertEquals(List.of("top down", "flyback", "horizontal line scan", "linescan left right"),
                info.scanPattern());

            double[] targets = {150.0, 175.5, 190.25, 120.1};
            double tolerance = 0.3;
            double[][][] images = file.ionImage(targets, Tolerance.da(tolerance), XicMode.SUM);
            assertEquals(targets.length, images.length);
            for (int t = 0; t < targets.length; ++t) {
                assertEquals(HEIGHT, images[t].length);
                for (int y = 1; y <= HEIGHT; ++y)
                    for (int x = 1; x <= WIDTH; ++x) {
                        double got = images[t][y - 1][x - 1];
                        if (x == WIDTH && y == HEIGHT) {
                            assertTrue(Double.isNaN(got));
                            continue;
                        }
                        double want = 0;
                        for (int j = 0; j < PEAKS; ++j) {
                            double m = 100 + 0.25 * j;
                            if (kept(j, x, y, processed) && m >= targets[t] - tolerance && m <= targets[t] + tolerance)
                                want += value(j, x, y);
                        }
                        assertEquals(want, got, "target " + targets[t] + " x=" + x + " y=" + y);
                    }
            }
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"Example_Continuous", "Example_Processed"})
    void examplesReadTheIbd(String name) throws Exception {
        double[] sums = {121.85039039868471, 182.31835420101888, 161.8091904482675, 200.9633277092539,
            135.30584173158496, 108.39597418421639, 127.84664447846832, 168.27018147522492, 243.5395066031077};
        try (MsFile file = MsFile.open(TESTDATA.resolve("imzml/" + name + ".imzML"))) {
            assertEquals(9, file.spectrumCount());
            for (int i = 0; i < 9; ++i) {
                Peaks p = file.peaks(i);
                assertEquals(8399, p.mz().length);
                double sum = 0;
                for (double v : p.intensity()) sum += v;
                assertEquals(sums[i], sum);
                assertArrayEquals(new long[] {i % 3 + 1, i / 3 + 1, 0}, file.pixel(i).orElseThrow());
            }
            assertEquals(3, file.imageInfo().width());
            assertEquals(100.0, file.imageInfo().pixelSizeX());
        }
    }

    @Test
    void damagedFormsEndInTheApisExceptions(@TempDir Path dir) throws Exception {
        byte[] document = Files.readAllBytes(TESTDATA.resolve("imzml/Example_Processed.imzML"));
        byte[] ibd = Files.readAllBytes(TESTDATA.resolve("imzml/Example_Processed.ibd"));
        Files.write(dir.resolve("Example_Processed.imzML"), document);
        // No .ibd: the file cannot be read, and the message names the .ibd.
        MsFileException missing = assertThrows(MsFileException.class, () -> MsFile.open(dir.resolve("Example_Processed.imzML")));
        assertTrue(missing.getMessage().contains("Example_Processed.ibd"), missing.getMessage());
        // Another UUID: headers still read, arrays refused naming the pixel.
        byte[] other = ibd.clone();
        other[5] ^= 1;
        Files.write(dir.resolve("Example_Processed.ibd"), other);
        try (MsFile file = MsFile.open(dir.resolve("Example_Processed.imzML"))) {
            assertEquals(9, file.spectrumCount());
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.peaks(4));
            assertTrue(e.getMessage().contains("spectrum 4 (pixel x=2, y=2)"), e.getMessage());
        }
        // Cut short: the spectra before the cut read, the last one fails naming its pixel.
        Files.write(dir.resolve("Example_Processed.ibd"), java.util.Arrays.copyOf(ibd, ibd.length - 100));
        try (MsFile file = MsFile.open(dir.resolve("Example_Processed.imzML"))) {
            assertEquals(8399, file.peaks(7).mz().length);
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.peaks(8));
            assertTrue(e.getMessage().contains("pixel x=3, y=3"), e.getMessage());
            assertFalse(e.getMessage().isEmpty());
        }
    }
}
