package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.UncheckedIOException;
import java.util.List;

import org.junit.jupiter.api.Test;

// testdata/string-array-nuls.mzML: a 58 KB file whose first spectrum's string array
// inflates to 40 MiB of NULs where 3 texts are declared. Reading that spectrum, in any
// form, and checking the file refuse it with the numbers; the second spectrum reads.
class StringArrayBoundTest {
    static final String MESSAGE = "Array lengths differ: declared 3, found 41943040 texts, more than the 40777 bytes"
        + " the string array is stored in.";

    @Test
    void theSpectrumIsRefusedAndTheNextOneReads() throws Exception {
        try (MsFile file = MsFile.open(MsFileTest.TESTDATA.resolve("string-array-nuls.mzML"))) {
            assertEquals(2, file.spectrumCount());
            for (var read : List.<MsFileCall>of(f -> f.peaks(0), f -> f.dataArrays(0))) {
                MalformedDataException e = assertThrows(MalformedDataException.class, () -> read.on(file));
                assertTrue(e.getMessage().contains(MESSAGE), e.getMessage());
            }
            UncheckedIOException e = assertThrows(UncheckedIOException.class, () -> file.spectraWithPeaks().forEach(s -> { }));
            assertTrue(e.getMessage().contains(MESSAGE), e.getMessage());
            assertEquals(List.of("b1", "y2", ""), file.dataArrays(1).get(2).strings());
        }
    }

    @Test
    void theCheckReportsIt() {
        CheckReport r = MsFile.check(MsFileTest.TESTDATA.resolve("string-array-nuls.mzML"));
        assertTrue(r.hasErrors(), r.toString());
        CheckReport.Problem p = r.problems().stream().filter(q -> q.spectrumIndex().orElse(-1) == 0).findFirst()
            .orElseThrow(() -> new AssertionError(r.toString()));
        assertEquals("array-length", p.code(), r.toString());
        assertTrue(p.message().contains(MESSAGE), p.message());
    }

    interface MsFileCall {
        Object on(MsFile file) throws MsFileException;
    }
}
