package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.util.List;
import java.util.Optional;
import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

// Ion mobility of spectra and peaks, and every data array, from a hand-written mzML file
// (its plain and gzip forms): terms on the spectrum or the scan, drift times in
// milliseconds and seconds, arrays of 32-bit and 64-bit floats and integers, plain and zlib.
class IonMobilityTest {
    static final String FILE = "ionmobility/ionmobility.mzML";

    static Stream<Arguments> spectra() {
        return Stream.of(
            Arguments.of(0, new IonMobility(0.85, IonMobility.Kind.INVERSE_REDUCED),
                         IonMobility.Kind.INVERSE_REDUCED, new double[] {0.80, 0.85, 0.90}),
            // a non-standard array named "Ion Mobility" without a unit: generic ion mobility
            Arguments.of(1, new IonMobility(12.5, IonMobility.Kind.DRIFT_TIME), IonMobility.Kind.GENERIC,
                         new double[] {7, 9}),
            Arguments.of(2, new IonMobility(12.5, IonMobility.Kind.DRIFT_TIME), IonMobility.Kind.DRIFT_TIME,
                         new double[] {1, 2}),
            Arguments.of(3, new IonMobility(-45, IonMobility.Kind.FAIMS_COMPENSATION_VOLTAGE), null, null));
    }

    @ParameterizedTest(name = "spectrum {0}")
    @MethodSource("spectra")
    void spectrumAndPeaks(int index, IonMobility mobility, IonMobility.Kind arrayKind, double[] values)
        throws Exception {
        for (String name : List.of(FILE, FILE + ".gz")) {
            try (MsFile file = MsFile.open(MsFileTest.TESTDATA.resolve(name))) {
                Spectrum s = file.spectrum(index);
                assertEquals(Optional.of(mobility), s.ionMobility(), name);
                Peaks p = s.peaks();
                assertEquals(Optional.ofNullable(arrayKind), p.ionMobilityKind(), name);
                if (values == null)
                    assertFalse(p.ionMobility().isPresent(), name);
                else
                    assertArrayEquals(values, p.ionMobility().get(), 1e-12, name);
            }
        }
    }

    @ParameterizedTest(name = "spectrum {0}")
    @MethodSource("spectra")
    void dataArraysInFileOrder(int index, IonMobility mobility, IonMobility.Kind arrayKind, double[] values)
        throws Exception {
        DataArray[][] expected = {
            {new DataArray("MS:1000514", "m/z array", "MS:1000040", new double[] {100, 200, 300}),
             new DataArray("MS:1000515", "intensity array", "MS:1000131", new double[] {10, 20, 30}),
             new DataArray("MS:1003006", "mean inverse reduced ion mobility array", "MS:1002814",
                           new double[] {0.80, 0.85, 0.90})},
            {new DataArray("MS:1000514", "m/z array", "MS:1000040", new double[] {110, 210}),
             new DataArray("MS:1000515", "intensity array", "MS:1000131", new double[] {1, 2}),
             new DataArray("MS:1000786", "Ion Mobility", "", new double[] {7, 9}),
             new DataArray("MS:1000516", "charge array", "", new double[] {2, 3})},
            {new DataArray("MS:1000514", "m/z array", "MS:1000040", new double[] {120, 220}),
             new DataArray("MS:1000515", "intensity array", "MS:1000131", new double[] {5, 6}),
             new DataArray("MS:1003153", "raw ion mobility drift time array", "UO:0000010",
                           new double[] {0.001, 0.002})},
            {new DataArray("MS:1000514", "m/z array", "MS:1000040", new double[] {130}),
             new DataArray("MS:1000515", "intensity array", "MS:1000131", new double[] {7})}};
        final String none = "no compression";
        final String zlib = "zlib compression";
        String[][] compressions = {{none, zlib, none}, {none, none, none, zlib}, {zlib, zlib, zlib}, {none, none}};
        try (MsFile file = MsFile.open(MsFileTest.TESTDATA.resolve(FILE))) {
            List<DataArray> arrays = file.dataArrays(index);
            assertEquals(expected[index].length, arrays.size());
            for (int k = 0; k < arrays.size(); ++k) {
                DataArray want = expected[index][k];
                DataArray got = arrays.get(k);
                assertEquals(want.accession(), got.accession());
                assertEquals(want.name(), got.name());
                assertEquals(want.unitAccession(), got.unitAccession());
                assertEquals(compressions[index][k], got.compression());
                // the 32-bit float intensities are compared at their precision
                assertArrayEquals(want.values(), got.values(), 1e-6);
            }
        }
    }
}
