package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;
import java.util.stream.Collectors;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

// A progress listener that calls back into the file it is told of: a call that needs the
// time index being built, and close(), throw IllegalStateException at once (the file stays
// open); reading spectra works. An interrupt ends a wait for another thread's time index
// and a close's wait for the calls in progress. Each would otherwise wait for good: a test
// that hangs fails by the runner's timeout.
class ProgressCallbacksTest {
    /** Something done with the file from inside its listener. */
    @FunctionalInterface
    interface FileCall {
        Object on(MsFile file) throws Exception;
    }

    record Reentry(String name, FileCall call, boolean refused) {
        @Override
        public String toString() {
            return name;
        }
    }

    static final double[] TARGETS = {100, 200, 300};

    static List<Reentry> reentries() {
        return List.of(
            new Reentry("spectrumAt", f -> f.spectrumAt(10).map(Spectrum::index).orElse(-1), true),
            new Reentry("xic", f -> f.xic(TARGETS, Tolerance.ppm(10), 0, 1e9, XicMode.SUM).spectrumIndices().length, true),
            new Reentry("close", f -> {
                f.close();
                return "closed";
            }, true),
            new Reentry("spectrum", f -> f.spectrum(3).index(), false),
            new Reentry("peaks", f -> f.peaks(3).size(), false),
            new Reentry("spectrumCount", MsFile::spectrumCount, false),
            new Reentry("chromatogramCount", MsFile::chromatogramCount, false));
    }

    static Stream<Arguments> reentriesDuringWork() {
        List<Arguments> out = new ArrayList<>();
        for (Reentry r : reentries())
            for (String work : List.of("xic", "spectrumAt", "groups"))
                out.add(Arguments.of(r, work));
        return out.stream();
    }

    static void work(MsFile file, String work) throws IOException {
        switch (work) {
        case "xic": file.xic(TARGETS, Tolerance.ppm(10), 0, 1e9, XicMode.SUM); break;
        case "spectrumAt": file.spectrumAt(10); break;
        default: file.groups().count();
        }
    }

    @ParameterizedTest(name = "{0} during {1}")
    @MethodSource("reentriesDuringWork")
    void callsFromTheListenerWorkOrThrowAtOnce(Reentry reentry, String work, @TempDir Path dir) throws Exception {
        Path path = TimeAndXicTest.write(dir, true);
        AtomicReference<MsFile> self = new AtomicReference<>();
        List<Object> outcomes = new ArrayList<>();
        boolean[] inside = {false};  // the nested call tells the same listener: not again from there
        MsFile.Options options = MsFile.Options.defaults().withProgress((w, done, total) -> {
            if (inside[0])
                return;
            inside[0] = true;
            try {
                outcomes.add(reentry.call().on(self.get()));
            } catch (IllegalStateException e) {
                outcomes.add(e);
            } catch (Exception e) {
                throw new AssertionError(e);
            } finally {
                inside[0] = false;
            }
        });
        try (MsFile file = MsFile.open(path, options)) {
            self.set(file);
            work(file, work);
            assertFalse(outcomes.isEmpty());
            List<Object> refused = outcomes.stream().filter(o -> o instanceof IllegalStateException).collect(Collectors.toList());
            if (reentry.refused()) {
                assertInstanceOf(IllegalStateException.class, outcomes.get(0), outcomes.toString());  // while the index is built
                for (Object o : refused)
                    assertTrue(((Exception) o).getMessage().contains("progress listener"), ((Exception) o).getMessage());
            } else {
                assertEquals(List.of(), refused);
            }
            assertFalse(file.isClosed());
            assertEquals(0, file.spectrum(0).index());
        }
    }

    // The open descriptors of this process on path.
    static long descriptorsOn(Path path) throws IOException {
        try (Stream<Path> fds = Files.list(Path.of("/proc/self/fd"))) {
            return fds.filter(fd -> {
                try {
                    return Files.readSymbolicLink(fd).equals(path.toAbsolutePath());
                } catch (IOException e) {
                    return false;  // closed meanwhile
                }
            }).count();
        }
    }

    @Test
    void aWaitForAnotherThreadsTimeIndexEndsOnInterrupt(@TempDir Path dir) throws Exception {
        Path path = TimeAndXicTest.write(dir, true);
        CountDownLatch building = new CountDownLatch(1), release = new CountDownLatch(1);
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        MsFile.Options options = MsFile.Options.defaults().withProgress((w, done, total) -> {
            if (!Thread.currentThread().getName().equals("builder"))
                return;
            building.countDown();
            try {
                release.await();  // holds the build until the other caller's wait has ended
            } catch (InterruptedException e) {
                throw new AssertionError(e);
            }
        });
        try (MsFile file = MsFile.open(path, options)) {
            Thread builder = new Thread(() -> {
                try {
                    file.spectrumAt(10);
                } catch (Throwable t) {
                    failures.add(t);
                }
            }, "builder");
            builder.start();
            try {
                building.await();
                Thread.currentThread().interrupt();
                try {
                    assertThrows(InterruptedIOException.class, () -> file.spectrumAt(10));
                } finally {
                    assertTrue(Thread.interrupted());
                }
            } finally {
                release.countDown();
                builder.join();
            }
            assertEquals(List.of(), failures);
            assertEquals(1, file.spectrumAt(10).get().index());
        }
    }

    @Test
    void anInterruptedCloseIsDoneByTheLastCall(@TempDir Path dir) throws Exception {
        Path path = TimeAndXicTest.write(dir, true);
        CountDownLatch inCall = new CountDownLatch(1), release = new CountDownLatch(1);
        MsFile.Options options = MsFile.Options.defaults().withProgress((w, done, total) -> {
            if (!Thread.currentThread().getName().equals("reader"))
                return;
            inCall.countDown();
            try {
                release.await();
            } catch (InterruptedException e) {
                throw new AssertionError(e);
            }
        });
        MsFile file = MsFile.open(path, options);
        AtomicReference<Object> result = new AtomicReference<>();
        Thread reader = new Thread(() -> {
            try {
                result.set(file.xic(TARGETS, Tolerance.ppm(10), 0, 1e9, XicMode.SUM));
            } catch (Throwable t) {
                result.set(t);
            }
        }, "reader");
        reader.start();
        try {
            inCall.await();
            assertTrue(descriptorsOn(path) > 0);
            Thread.currentThread().interrupt();
            file.close();  // returns at once, interrupted
            assertTrue(Thread.interrupted());
            assertTrue(file.isClosed());
            assertThrows(IllegalStateException.class, () -> file.spectrum(0));
        } finally {
            release.countDown();
            reader.join();
        }
        assertInstanceOf(Xic.class, result.get(), String.valueOf(result.get()));  // the call in progress ended well
        assertEquals(0, descriptorsOn(path));  // and closed the file
        file.close();
    }
}
