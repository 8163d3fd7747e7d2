package orvant.kavro;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Locale;

/**
 * Loads the native library {@code tarnwell} once per class loader. The places tried, in
 * order: the file named by the system property {@value #LIBRARY_PROPERTY}; the library
 * found by name on {@code java.library.path}; the copy packed in this jar for the running
 * system (for instance {@code linux-x86_64}), extracted to a private temporary file that
 * is deleted again as soon as it is loaded.
 */
public final class NativeLibrary {
    /** System property naming the library file to load instead of searching for it. */
    public static final String LIBRARY_PROPERTY = "orvant.kavro.tarnwell.library";

    private static final String NAME = "tarnwell";
    private static boolean loaded;

    private NativeLibrary() {
    }

    /**
     * Loads the library unless this class has loaded it already.
     *
     * @throws UnsatisfiedLinkError when no place holds a library that loads; its message
     *     names every place tried
     */
    public static synchronized void load() {
        if (loaded)
            return;
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path != null && !path.isEmpty()) {
            System.load(new File(path).getAbsolutePath());
            loaded = true;
            return;
        }
        UnsatisfiedLinkError byName;
        try {
            System.loadLibrary(NAME);
            loaded = true;
            return;
        } catch (UnsatisfiedLinkError e) {
            byName = e;
        }
        String resource = resourceName();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                UnsatisfiedLinkError e = new UnsatisfiedLinkError("no " + NAME + " for " + platform()
                    + ": not in this jar (" + resource + "), not on java.library.path ("
                    + System.getProperty("java.library.path") + "); set -D" + LIBRARY_PROPERTY
                    + "=/path/to/lib" + NAME + ".so");
                e.addSuppressed(byName);
                throw e;
            }
            loadCopy(in);
            loaded = true;
        } catch (IOException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot extract " + resource
                + " to a temporary file: " + e.getMessage() + "; set -D" + LIBRARY_PROPERTY
                + "=/path/to/lib" + NAME + ".so");
            error.initCause(e);
            throw error;
        }
    }

    /** Copies the library to a temporary file only this user can read, loads it, deletes it. */
    private static void loadCopy(InputStream in) throws IOException {
        Path file = Files.createTempFile("lib" + NAME + "-", ".so");  // mode 600 on POSIX systems
        try {
            Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
            System.load(file.toAbsolutePath().toString());
        } finally {
            // The loaded library stays mapped; the file itself is not needed any more.
            Files.deleteIfExists(file);
        }
    }

    /** Path of the library inside the jar for the running system. */
    static String resourceName() {
        return "/orvant/kavro/native/" + platform() + "/" + System.mapLibraryName(NAME);
    }

    /** The running system as os-arch, for instance linux-x86_64. */
    static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        if (os.startsWith("linux"))
            os = "linux";
        else if (os.startsWith("mac"))
            os = "macos";
        else if (os.startsWith("windows"))
            os = "windows";
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        if (arch.equals("amd64") || arch.equals("x86_64"))
            arch = "x86_64";
        else if (arch.equals("arm64"))
            arch = "aarch64";
        return os + "-" + arch;
    }
}
