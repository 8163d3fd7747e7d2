package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

// The zstd-compressed mzML files of testdata/zstd/ (made from real files by
// scripts/make_zstd_mzml.py), plain and gzip, read through both APIs: every value equals,
// bit for bit, what the file they were made from gives, in spectra and chromatograms.
class ZstdFilesTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));

    @ParameterizedTest(name = "{0}{2}")
    @CsvSource({
        "LCMS-centroided.zstd.mzML, LCMS-centroided.mzML, '', zstd compression",
        "LCMS-centroided.zstd.mzML, LCMS-centroided.mzML, .gz, zstd compression",
        "LCMS-centroided.shuffle-zstd.mzML, LCMS-centroided.mzML, '', byte-shuffled zstd compression",
        "LCMS-centroided.shuffle-zstd.mzML, LCMS-centroided.mzML, .gz, byte-shuffled zstd compression",
        "LCMS-centroided.dict-zstd.mzML, LCMS-centroided.mzML, '', dictionary-encoded zstd compression",
        "LCMS-centroided.dict-zstd.mzML, LCMS-centroided.mzML, .gz, dictionary-encoded zstd compression",
        "FileConverter_29.numpress-zstd.mzML, FileConverter_29_output.mzML, '', followed by zstd compression",
        "FileConverter_29.numpress-zstd.mzML, FileConverter_29_output.mzML, .gz, followed by zstd compression"})
    void msFileGivesTheSourcesArrays(String made, String source, String suffix, String compression) throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve("zstd/" + made + suffix));
             MsFile original = MsFile.open(TESTDATA.resolve(source))) {
            assertEquals(6, file.spectrumCount());
            for (int i = 0; i < file.spectrumCount(); ++i) {
                List<DataArray> got = file.dataArrays(i);
                List<DataArray> want = original.dataArrays(i);
                assertEquals(want.size(), got.size());
                for (int k = 0; k < got.size(); ++k) {
                    assertEquals(want.get(k).accession(), got.get(k).accession());
                    assertArrayEquals(want.get(k).values(), got.get(k).values(), "spectrum " + i + " array " + k);
                    assertTrue(got.get(k).compression().endsWith(compression), got.get(k).compression());
                }
                assertEquals(original.peaks(i), file.peaks(i), "spectrum " + i);
                assertEquals(original.spectrum(i).totalIonCurrent(), file.spectrum(i).totalIonCurrent());
            }
        }
    }

    @ParameterizedTest(name = "Spyogenes.chrom.shuffle-zstd.mzML{0}")
    @ValueSource(strings = {"", ".gz"})
    void chromatogramsAreTheSources(String suffix) throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve("zstd/Spyogenes.chrom.shuffle-zstd.mzML" + suffix));
             MsFile original = MsFile.open(TESTDATA.resolve("Spyogenes.chrom.mzML"))) {
            assertEquals(4, file.chromatogramCount());
            for (int i = 0; i < file.chromatogramCount(); ++i) {
                Chromatogram got = file.chromatogram(i);
                Chromatogram want = original.chromatogram(i);
                assertTrue(got.time().length > 0);
                assertArrayEquals(want.time(), got.time(), "chromatogram " + i);
                assertArrayEquals(want.intensity(), got.intensity(), "chromatogram " + i);
            }
        }
    }

    @ParameterizedTest(name = "{0}{2}")
    @CsvSource({
        "LCMS-centroided.zstd.mzML, LCMS-centroided.mzML, ''",
        "LCMS-centroided.zstd.mzML, LCMS-centroided.mzML, .gz",
        "LCMS-centroided.shuffle-zstd.mzML, LCMS-centroided.mzML, ''",
        "LCMS-centroided.shuffle-zstd.mzML, LCMS-centroided.mzML, .gz",
        "LCMS-centroided.dict-zstd.mzML, LCMS-centroided.mzML, ''",
        "LCMS-centroided.dict-zstd.mzML, LCMS-centroided.mzML, .gz",
        "FileConverter_29.numpress-zstd.mzML, FileConverter_29_output.mzML, ''",
        "FileConverter_29.numpress-zstd.mzML, FileConverter_29_output.mzML, .gz"})
    void scanReaderGivesTheSourcesPeaks(String made, String source, String suffix) {
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("zstd/" + made + suffix).toString());
             kavro_VaskAdapter o = new kavro_VaskAdapter(TESTDATA.resolve(source).toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); ScanHeaderStruct hw = new ScanHeaderStruct();
             vectord v = new vectord(); vectord w = new vectord()) {
            assertEquals(6, a.scanCount());
            for (int i = 0; i < a.scanCount(); ++i) {
                a.getScanHeader(i, h);
                o.getScanHeader(i, hw);
                assertEquals(hw.getPeaksCount(), h.getPeaksCount());
                assertEquals(hw.getTotIonCurrent(), h.getTotIonCurrent());
                a.getScanPeaks(i, v);
                o.getScanPeaks(i, w);
                assertEquals(w.size(), v.size());
                assertTrue(v.size() > 0);
                for (int k = 0; k < v.size(); ++k)
                    assertEquals(Double.doubleToRawLongBits(w.get(k)), Double.doubleToRawLongBits(v.get(k)),
                                 "scan " + i + " value " + k);
            }
        }
    }
}
