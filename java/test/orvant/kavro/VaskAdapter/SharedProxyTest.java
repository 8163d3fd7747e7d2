package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// One proxy used by several threads: a close while another thread is inside a call of
// the adapter or of a record it fills must never free memory under that call (every
// read either gives the right values or IllegalStateException), and threads sharing an
// adapter must read what one thread alone reads.
class SharedProxyTest {
    // gzip content: each read inflates, so a close has a call to fall into.
    static final String FILE = AdapterFileTest.TESTDATA.resolve("MzMLFile_6_uncompressed.mzML.gz").toString();
    static final int ROUNDS = 150;

    /** What the adapter says about scan i, read into h and v. */
    static String scan(kavro_VaskAdapter a, long i, ScanHeaderStruct h, vectord v) {
        a.getScanHeader(i, h);
        a.getScanPeaks(i, v);
        return h.getAcquisitionNum() + " " + h.getMsLevel() + " " + h.getPeaksCount() + " " + h.getRetentionTime() + " "
            + h.getTotIonCurrent() + " " + h.getPrecursorMZ() + " " + h.getScanType() + " " + Arrays.toString(v.toArray());
    }

    static List<String> readAlone() {
        List<String> scans = new ArrayList<>();
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(FILE); ScanHeaderStruct h = new ScanHeaderStruct();
             vectord v = new vectord()) {
            for (long i = 0; i < a.scanCount(); ++i)
                scans.add(scan(a, i, h, v));
        }
        return scans;
    }

    // One thread reads scan after scan while another closes the adapter, the header
    // record or the peak vector at a random moment.
    @ParameterizedTest
    @ValueSource(strings = {"adapter", "header", "peaks"})
    void closeDuringReadsWaitsOrRefuses(String closed) throws Exception {
        List<String> expected = readAlone();
        assertTrue(expected.size() > 1);
        ExecutorService reader = Executors.newSingleThreadExecutor();
        try {
            for (int round = 0; round < ROUNDS; ++round) {
                kavro_VaskAdapter a = new kavro_VaskAdapter(FILE);
                ScanHeaderStruct h = new ScanHeaderStruct();
                vectord v = new vectord();
                NativeObject victim = closed.equals("adapter") ? a : closed.equals("header") ? h : v;
                CountDownLatch started = new CountDownLatch(1);
                Future<Integer> reads = reader.submit(() -> {
                    started.countDown();
                    int n = 0;
                    try {
                        for (int pass = 0; pass < 1000; ++pass)
                            for (int i = 0; i < expected.size(); ++i, ++n)
                                assertEquals(expected.get(i), scan(a, i, h, v), "scan " + i);
                    } catch (IllegalStateException e) {
                        assertEquals(victim.getClass().getSimpleName() + " is closed", e.getMessage());
                    }
                    return n;
                });
                started.await();
                TimeUnit.MICROSECONDS.sleep(ThreadLocalRandom.current().nextInt(2000));
                victim.close();
                assertTrue(victim.isClosed());
                reads.get();  // rethrows a wrong value
                a.close();
                h.close();
                v.close();
            }
        } finally {
            reader.shutdownNow();
        }
    }

    // Two threads share one adapter, each with its own records, and read every scan many
    // times.
    @Test
    void threadsSharingAnAdapterReadWhatOneReads() throws Exception {
        List<String> expected = readAlone();
        ExecutorService pool = Executors.newFixedThreadPool(2);
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(FILE)) {
            CountDownLatch start = new CountDownLatch(2);
            List<Future<?>> threads = new ArrayList<>();
            for (int t = 0; t < 2; ++t)
                threads.add(pool.submit(() -> {
                    try (ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
                        start.countDown();
                        start.await();
                        for (int pass = 0; pass < 100; ++pass)
                            for (int i = 0; i < expected.size(); ++i)
                                assertEquals(expected.get(i), scan(a, i, h, v), "pass " + pass + ", scan " + i);
                    }
                    return null;
                }));
            for (Future<?> f : threads)
                f.get();
        } finally {
            pool.shutdownNow();
        }
    }
}
