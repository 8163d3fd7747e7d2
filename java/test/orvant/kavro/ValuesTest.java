package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;

import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

// Peaks and isolation windows compare, hash and print by what they hold.
class ValuesTest {
    static Peaks peaks(double[] mz, double[] intensity) {
        return new Peaks(mz, intensity);
    }

    static Stream<Arguments> pairs() {
        double nan = Double.NaN;
        return Stream.of(
            Arguments.of("same values in other arrays", peaks(new double[] {100, 200}, new double[] {1, 2}),
                         peaks(new double[] {100, 200}, new double[] {1, 2}), true),
            Arguments.of("no peaks", peaks(new double[0], new double[0]), peaks(new double[0], new double[0]), true),
            Arguments.of("NaN equals NaN", peaks(new double[] {nan}, new double[] {nan}),
                         peaks(new double[] {nan}, new double[] {nan}), true),
            Arguments.of("0.0 is not -0.0", peaks(new double[] {100}, new double[] {0.0}),
                         peaks(new double[] {100}, new double[] {-0.0}), false),
            Arguments.of("other intensity", peaks(new double[] {100, 200}, new double[] {1, 2}),
                         peaks(new double[] {100, 200}, new double[] {1, 3}), false),
            Arguments.of("other order", peaks(new double[] {100, 200}, new double[] {1, 2}),
                         peaks(new double[] {200, 100}, new double[] {2, 1}), false),
            Arguments.of("m/z and intensity swapped", peaks(new double[] {1, 2}, new double[] {3, 4}),
                         peaks(new double[] {3, 4}, new double[] {1, 2}), false),
            Arguments.of("a prefix", peaks(new double[] {100}, new double[] {1}),
                         peaks(new double[] {100, 200}, new double[] {1, 2}), false),
            Arguments.of("not peaks", peaks(new double[0], new double[0]), "Peaks[0 peaks]", false),
            Arguments.of("window with unknown parts", new IsolationWindow(412.5, nan, nan),
                         new IsolationWindow(412.5, nan, nan), true),
            Arguments.of("window of other offsets", new IsolationWindow(412.5, 12.5, 12.5),
                         new IsolationWindow(412.5, 12.5, 2.5), false),
            Arguments.of("window at 0.0 and -0.0", new IsolationWindow(412.5, 0.0, 1),
                         new IsolationWindow(412.5, -0.0, 1), false),
            Arguments.of("same ion mobility", mobile(new double[] {0.8}, IonMobility.Kind.INVERSE_REDUCED),
                         mobile(new double[] {0.8}, IonMobility.Kind.INVERSE_REDUCED), true),
            Arguments.of("ion mobility of another kind", mobile(new double[] {0.8}, IonMobility.Kind.INVERSE_REDUCED),
                         mobile(new double[] {0.8}, IonMobility.Kind.DRIFT_TIME), false),
            Arguments.of("with and without ion mobility", mobile(new double[] {0.8}, IonMobility.Kind.DRIFT_TIME),
                         peaks(new double[] {100}, new double[] {1}), false),
            Arguments.of("data arrays of the same values", array("MS:1000514", new double[] {1, 2}),
                         array("MS:1000514", new double[] {1, 2}), true),
            Arguments.of("data arrays of other terms", array("MS:1000514", new double[] {1, 2}),
                         array("MS:1000515", new double[] {1, 2}), false),
            Arguments.of("data arrays of other compressions", array("MS:1000514", new double[] {1, 2}),
                         new DataArray("MS:1000514", "", "", new double[] {1, 2}, "", List.of(), null, "zstd compression"),
                         false),
            Arguments.of("ion mobility values", new IonMobility(12.5, IonMobility.Kind.DRIFT_TIME),
                         new IonMobility(12.5, IonMobility.Kind.DRIFT_TIME), true));
    }

    static Peaks mobile(double[] mobility, IonMobility.Kind kind) {
        return new Peaks(new double[] {100}, new double[] {1}, mobility, kind);
    }

    static DataArray array(String accession, double[] values) {
        return new DataArray(accession, "", "", values);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("pairs")
    void equalByContent(String what, Object a, Object b, boolean equal) {
        assertEquals(equal, a.equals(b), what);
        assertEquals(equal, b.equals(a), what);
        assertNotEquals(null, a, what);
        if (equal)
            assertEquals(a.hashCode(), b.hashCode(), what);
    }

    static Stream<Arguments> texts() {
        return Stream.of(
            Arguments.of(peaks(new double[0], new double[0]), "Peaks[0 peaks]"),
            Arguments.of(peaks(new double[] {100}, new double[] {1}), "Peaks[1 peak: (100.0, 1.0)]"),
            Arguments.of(peaks(new double[] {100, 200.5, 300}, new double[] {1, 2, Double.NaN}),
                         "Peaks[3 peaks: (100.0, 1.0), (200.5, 2.0), (300.0, NaN)]"),
            Arguments.of(peaks(new double[] {100, 200, 300, 400}, new double[] {1, 2, 3, 4}),
                         "Peaks[4 peaks: (100.0, 1.0), (200.0, 2.0), (300.0, 3.0), ...]"),
            Arguments.of(new IsolationWindow(412.5, 12.5, Double.NaN),
                         "IsolationWindow[targetMz=412.5, lowerOffset=12.5, upperOffset=NaN]"),
            Arguments.of(mobile(new double[] {0.85}, IonMobility.Kind.INVERSE_REDUCED),
                         "Peaks[1 peak, INVERSE_REDUCED: (100.0, 1.0, 0.85)]"),
            Arguments.of(new DataArray("MS:1003006", "mean inverse reduced ion mobility array", "MS:1002814",
                                       new double[] {0.8, 0.85, 0.9, 0.95}),
                         "DataArray[MS:1003006 mean inverse reduced ion mobility array (MS:1002814), 4 values: "
                             + "0.8, 0.85, 0.9, ...]"),
            Arguments.of(new IonMobility(12.5, IonMobility.Kind.DRIFT_TIME), "DRIFT_TIME 12.5"));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource("texts")
    void printsSizeAndFirstValues(Object value, String expected) {
        assertEquals(expected, value.toString());
    }

    // Reading the same spectrum twice gives new arrays that are equal peaks.
    @Test
    void peaksReadTwiceAreEqual() throws Exception {
        try (MsFile file = MsFile.open(MsFileTest.TESTDATA.resolve("LCMS-centroided.mzML"))) {
            Peaks first = file.peaks(3);
            Peaks again = file.spectrum(3).peaks();
            assertNotSame(first.mz(), again.mz());
            assertEquals(first, again);
            assertEquals(first.hashCode(), again.hashCode());
            assertNotEquals(first, file.peaks(4));
        }
    }
}
