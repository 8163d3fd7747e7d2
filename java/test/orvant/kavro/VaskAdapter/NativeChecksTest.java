package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

// Calls the native methods the way other Java programs may, with zero handles and null
// strings, which the proxies never pass themselves.
class NativeChecksTest {
    private static void assertNpe(String message, Executable call) {
        NullPointerException e = assertThrows(NullPointerException.class, call);
        assertEquals(message, e.getMessage());
    }

    @Test
    void nullFileName() {
        assertNpe("null std::string", () -> tarnwellJNI.new_kavro_VaskAdapter(null));
        assertNpe("null std::string", () -> new kavro_VaskAdapter(null));
    }

    @Test
    void zeroRecordHandles() {
        assertNpe("ScanHeaderStruct handle is null", () -> tarnwellJNI.ScanHeaderStruct_seqNum_get(0, null));
        assertNpe("ScanHeaderStruct handle is null", () -> tarnwellJNI.ScanHeaderStruct_scanType_get(0, null));
        assertNpe("ScanHeaderStruct handle is null", () -> tarnwellJNI.ScanHeaderStruct_scanType_set(0, null, "Full"));
        assertNpe("RunHeaderStruct handle is null", () -> tarnwellJNI.RunHeaderStruct_dEndTime_get(0, null));
        assertNpe("InstrumentStruct handle is null", () -> tarnwellJNI.InstrumentStruct_model_get(0, null));
        assertNpe("InstrumentStruct handle is null", () -> tarnwellJNI.InstrumentStruct_model_set(0, null, "m"));
        assertNpe("vectord handle is null", () -> tarnwellJNI.vectord_size(0, null));
        assertNpe("vectord handle is null", () -> tarnwellJNI.vectord_get(0, null, 0));
        // Number setters ignore a zero handle; deleting zero is harmless.
        tarnwellJNI.ScanHeaderStruct_seqNum_set(0, null, 5);
        tarnwellJNI.RunHeaderStruct_dStartTime_set(0, null, 5.0);
        tarnwellJNI.delete_ScanHeaderStruct(0);
        tarnwellJNI.delete_RunHeaderStruct(0);
        tarnwellJNI.delete_InstrumentStruct(0);
        tarnwellJNI.delete_vectord(0);
        tarnwellJNI.delete_kavro_VaskAdapter(0);
    }

    @Test
    void zeroAdapterAndArgumentHandles() {
        try (ScanHeaderStruct h = new ScanHeaderStruct(); RunHeaderStruct r = new RunHeaderStruct();
             InstrumentStruct i = new InstrumentStruct(); vectord v = new vectord()) {
            assertNpe("kavro_VaskAdapter handle is null", () -> tarnwellJNI.kavro_VaskAdapter_scanCount(0, null));
            assertNpe("kavro_VaskAdapter handle is null", () -> tarnwellJNI.kavro_VaskAdapter_index(0, null, 1));
            assertNpe("kavro_VaskAdapter handle is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getScanHeader(0, null, 0, h.handle(), h));
            assertNpe("kavro_VaskAdapter handle is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getScanPeaks(0, null, 0, v.handle(), v));
            assertNpe("kavro_VaskAdapter handle is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getRunHeader(0, null, r.handle(), r));
            assertNpe("kavro_VaskAdapter handle is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getInstrument(0, null, i.handle(), i));
            // A zero record is reported before the adapter is looked at.
            assertNpe("ScanHeaderStruct & reference is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getScanHeader(0, null, 0, 0, null));
            assertNpe("std::vector< double > & reference is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getScanPeaks(0, null, 0, 0, null));
            assertNpe("RunHeaderStruct & reference is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getRunHeader(0, null, 0, null));
            assertNpe("InstrumentStruct & reference is null",
                () -> tarnwellJNI.kavro_VaskAdapter_getInstrument(0, null, 0, null));
        }
    }
}
