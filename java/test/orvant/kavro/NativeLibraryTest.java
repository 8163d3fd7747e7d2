package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

// How the library is found and loaded, and what each failure says: through a stand-in
// for the VM's loading calls where the failure cannot be staged, and in a VM of its own
// for a library that does not load at all.
class NativeLibraryTest {
    static final String DIR = NativeLibrary.resourceName().substring(0, NativeLibrary.resourceName().lastIndexOf('/') + 1);
    static final String LIB = NativeLibrary.resourceName().substring(DIR.length());

    /** The VM's loading calls as a test sets them up; records every load. */
    static class FakeHost extends NativeLibrary.Host {
        final Map<String, String> properties = new HashMap<>();
        final Map<String, String> resources = new HashMap<>();  // name in the jar -> content
        final List<String> loads = new ArrayList<>();
        final Map<String, String> failures = new HashMap<>();  // file name -> the system's message
        String byName = "no tarnwell in java.library.path";  // null: found by name
        String jarVersion;
        String libraryVersion;  // null: the library has no version call

        @Override
        String property(String key) {
            return properties.get(key);
        }

        @Override
        void load(String absolutePath) {
            loads.add(absolutePath);
            String failure = failures.remove(new File(absolutePath).getName());
            if (failure != null)
                throw new UnsatisfiedLinkError(absolutePath + ": " + failure);
        }

        @Override
        void loadLibrary(String name) {
            if (byName != null)
                throw new UnsatisfiedLinkError(byName);
        }

        @Override
        InputStream resource(String name) {
            String content = resources.get(name);
            return content == null ? null : new ByteArrayInputStream(content.getBytes(StandardCharsets.UTF_8));
        }

        @Override
        String libraryVersion() {
            if (libraryVersion == null)
                throw new UnsatisfiedLinkError("'java.lang.String orvant.kavro.NativeMsFile.version()'");
            return libraryVersion;
        }

        @Override
        String jarVersion() {
            return jarVersion;
        }

        /** This jar as packed: ISA-L beside the library. */
        FakeHost packed() {
            resources.put(DIR + "dependencies", "libisal.so.2\n");
            resources.put(DIR + "libisal.so.2", "isal");
            resources.put(DIR + LIB, "tarnwell");
            return this;
        }
    }

    static UnsatisfiedLinkError fails(FakeHost host) {
        return assertThrows(UnsatisfiedLinkError.class, () -> new NativeLibrary.Once().load(host));
    }

    // A file named by the property that is no library at all, loaded for real.
    @Test
    void bogusNamedLibrarySaysWhichAndWhy(@TempDir Path tmp) throws Exception {
        Path bogus = Files.writeString(tmp.resolve("libtarnwell.so"), "not a library");
        NativeLibrary.Host real = new NativeLibrary.Host() {
            @Override
            String property(String key) {
                return key.equals(NativeLibrary.LIBRARY_PROPERTY) ? bogus.toString() : null;
            }
        };
        NativeLibrary.Once once = new NativeLibrary.Once();
        UnsatisfiedLinkError first = assertThrows(UnsatisfiedLinkError.class, () -> once.load(real));
        assertTrue(first.getMessage().startsWith("cannot load " + bogus + " (named by -D" + NativeLibrary.LIBRARY_PROPERTY
                                                 + "): "), first.getMessage());
        // Every later attempt repeats the first failure, which is its cause.
        for (int again = 0; again < 2; ++again) {
            UnsatisfiedLinkError later = assertThrows(UnsatisfiedLinkError.class, () -> once.load(real));
            assertEquals(first.getMessage(), later.getMessage());
            assertSame(first, later.getCause());
        }
    }

    // The same through the public classes, in a VM of its own: the first failure on every
    // attempt and every way in, never NoClassDefFoundError.
    @Test
    void everyLaterAttemptInTheVmSaysTheFirstCause(@TempDir Path tmp) throws Exception {
        Path bogus = Files.writeString(tmp.resolve("libtarnwell.so"), "not a library");
        String classPath = Path.of(LoadFailureProbe.class.getProtectionDomain().getCodeSource().getLocation().toURI())
            + File.pathSeparator + Path.of(MsFile.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Process p = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
                                       "-D" + NativeLibrary.LIBRARY_PROPERTY + "=" + bogus, "-cp", classPath,
                                       LoadFailureProbe.class.getName(), MsFileTest.TESTDATA.resolve("MzXMLFile_1.mzXML").toString())
            .redirectError(tmp.resolve("stderr").toFile()).start();  // the VM warns there of the failed load
        String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        String errors = Files.readString(tmp.resolve("stderr"));
        assertEquals(0, p.exitValue(), output + errors);
        assertFalse(errors.contains("in native method"), errors);
        String[] lines = output.strip().split("\n");
        assertEquals(8, lines.length, output);
        String firstMessage = "cannot load " + bogus + " (named by -D" + NativeLibrary.LIBRARY_PROPERTY + "): ";
        for (int i = 0; i < lines.length; ++i) {
            String[] parts = lines[i].split(" \\| cause: ", 2);
            assertTrue(parts[0].matches("\\w+: java.lang.UnsatisfiedLinkError: \\Q" + firstMessage + "\\E.*"), lines[i]);
            String message = parts[0].substring(parts[0].indexOf(firstMessage));
            if (i > 0)  // the cause is the first failure, with the same message
                assertEquals("java.lang.UnsatisfiedLinkError: " + message, parts[1], lines[i]);
        }
        assertFalse(output.contains("NoClassDefFoundError"), output);
        assertFalse(output.contains("in native method"), output);
    }

    // The named library needs ISA-L, which the system lacks: the jar's copy is loaded
    // first (from the directory the property names), then the library again.
    @Test
    void namedLibraryGetsTheJarsDependencies(@TempDir Path tmp) {
        FakeHost host = new FakeHost().packed();
        host.properties.put(NativeLibrary.LIBRARY_PROPERTY, "/opt/kavro/lib/libtarnwell.so");
        host.properties.put(NativeLibrary.TMPDIR_PROPERTY, tmp.toString());
        host.failures.put("libtarnwell.so", "libisal.so.2: cannot open shared object file: No such file or directory");
        new NativeLibrary.Once().load(host);
        assertEquals(3, host.loads.size(), host.loads.toString());
        assertEquals("/opt/kavro/lib/libtarnwell.so", host.loads.get(0));
        assertTrue(host.loads.get(1).startsWith(tmp.resolve("kavro-native-").toString()), host.loads.get(1));
        assertTrue(host.loads.get(1).endsWith("/libisal.so.2"), host.loads.get(1));
        assertEquals("/opt/kavro/lib/libtarnwell.so", host.loads.get(2));
        assertEquals(0, tmp.toFile().list().length, "the copy is deleted");
    }

    // A named library that fails for another reason is not helped by them.
    @Test
    void namedLibraryFailingOtherwiseLoadsNothingElse() {
        FakeHost host = new FakeHost().packed();
        host.properties.put(NativeLibrary.LIBRARY_PROPERTY, "/opt/kavro/lib/libtarnwell.so");
        host.failures.put("libtarnwell.so", "invalid ELF header");
        UnsatisfiedLinkError e = fails(host);
        assertEquals("cannot load /opt/kavro/lib/libtarnwell.so (named by -D" + NativeLibrary.LIBRARY_PROPERTY
                     + "): /opt/kavro/lib/libtarnwell.so: invalid ELF header", e.getMessage());
        assertEquals(List.of("/opt/kavro/lib/libtarnwell.so"), host.loads);
    }

    // The extracted copy cannot be mapped executable: the error says so and names the
    // property that moves the copy elsewhere.
    @ParameterizedTest
    @ValueSource(strings = {"failed to map segment from shared object", "Operation not permitted"})
    void copyInANoexecDirectorySaysSo(String systemMessage, @TempDir Path tmp) {
        FakeHost host = new FakeHost().packed();
        host.properties.put("java.io.tmpdir", tmp.toString());
        host.failures.put("libisal.so.2", systemMessage);
        UnsatisfiedLinkError e = fails(host);
        assertTrue(e.getMessage().startsWith("cannot load libisal.so.2 extracted to " + tmp + " (java.io.tmpdir): "),
                   e.getMessage());
        assertTrue(e.getMessage().contains(systemMessage + " (the directory does not allow running code from it: "
                                           + "mounted noexec?); name another directory with -D"
                                           + NativeLibrary.TMPDIR_PROPERTY + "=DIR"), e.getMessage());
    }

    // A directory named by the property where nothing can be written.
    @Test
    void unwritableDirectorySaysSo(@TempDir Path tmp) throws Exception {
        Path notADirectory = Files.writeString(tmp.resolve("file"), "");
        FakeHost host = new FakeHost().packed();
        host.properties.put(NativeLibrary.TMPDIR_PROPERTY, notADirectory.toString());
        UnsatisfiedLinkError e = fails(host);
        assertTrue(e.getMessage().startsWith("cannot make a directory for the library in " + notADirectory
                                             + " (named by -D" + NativeLibrary.TMPDIR_PROPERTY + "): "), e.getMessage());
        assertTrue(e.getMessage().contains("(is it read-only or missing?); name another directory with -D"
                                           + NativeLibrary.TMPDIR_PROPERTY + "=DIR"), e.getMessage());
        assertTrue(host.loads.isEmpty());
    }

    // The copy is made in the directory the property names, and deleted after loading.
    @Test
    void copiesGoWhereThePropertySays(@TempDir Path tmp) {
        FakeHost host = new FakeHost().packed();
        host.properties.put(NativeLibrary.TMPDIR_PROPERTY, tmp.toString());
        new NativeLibrary.Once().load(host);
        assertEquals(2, host.loads.size());
        assertTrue(host.loads.get(0).endsWith("/libisal.so.2"));
        assertTrue(host.loads.get(1).endsWith("/" + LIB));
        for (String loaded : host.loads)
            assertTrue(loaded.startsWith(tmp.toString()), loaded);
        assertEquals(0, tmp.toFile().list().length, "the copies are deleted");
    }

    // A library on java.library.path of another version than the jar's is refused.
    @ParameterizedTest
    @CsvSource(nullValues = "none", value = {
        "'2.0.1607 (Zelt v4.3 QUILLMARK rev 1, Build 202612131200 (MSVC))', none",
        "2.0.1607, none",
        "'2.0.1500 (Zelt v4.3 QUILLMARK rev 1)', lib" + "tarnwell on java.library.path is version 2.0.1500 (Zelt v4.3 QUILLMARK rev 1) but this jar is version 2.0.1607",
        "'2.0.16070 (Zelt)', lib" + "tarnwell on java.library.path is version 2.0.16070 (Zelt) but this jar is version 2.0.1607",
        "none, lib" + "tarnwell on java.library.path is older than version 2.0.1607 of this jar (it has no version call)",
    })
    void libraryOfAnotherVersionIsRefused(String libraryVersion, String expected) {
        FakeHost host = new FakeHost();
        host.byName = null;
        host.jarVersion = "2.0.1607";
        host.libraryVersion = libraryVersion;
        host.properties.put("java.library.path", "/usr/lib/jni");
        if (expected == null) {
            new NativeLibrary.Once().load(host);
            return;
        }
        UnsatisfiedLinkError e = fails(host);
        assertEquals(expected + "; remove it from java.library.path (/usr/lib/jni) or set -D" + NativeLibrary.LIBRARY_PROPERTY
                     + "=/path/to/libtarnwell.so of version 2.0.1607", e.getMessage());
        assertNull(NativeLibrary.versionMismatch("2.0.1607", "2.0.1607"));
    }
}
