package orvant.kavro;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Loads the native library {@code tarnwell} once per class loader. The places tried, in
 * order: the file named by the system property {@value #LIBRARY_PROPERTY}; the library
 * found by name on {@code java.library.path}; the copy packed in this jar for the running
 * system (for instance {@code linux-x86_64}), extracted to a private temporary directory
 * that is deleted again as soon as it is loaded. Shared libraries the packed copy needs
 * beyond the C library and zlib are packed beside it, named in a resource
 * {@code dependencies}, and loaded before it.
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
        if (NativeLibrary.class.getResource(resource) == null) {
            UnsatisfiedLinkError e = new UnsatisfiedLinkError("no " + NAME + " for " + platform()
                + ": not in this jar (" + resource + "), not on java.library.path ("
                + System.getProperty("java.library.path") + "); set -D" + LIBRARY_PROPERTY
                + "=/path/to/lib" + NAME + ".so");
            e.addSuppressed(byName);
            throw e;
        }
        try {
            loadCopies(resource);
            loaded = true;
        } catch (IOException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot extract " + resource
                + " to a temporary file: " + e.getMessage() + "; set -D" + LIBRARY_PROPERTY
                + "=/path/to/lib" + NAME + ".so");
            error.initCause(e);
            throw error;
        }
    }

    /**
     * Copies the packed dependencies and then the library into a temporary directory only
     * this user can enter, loads each in turn, and deletes them: loaded libraries stay
     * mapped, and the system finds a loaded dependency by its SONAME, the name it is
     * packed under.
     */
    private static void loadCopies(String resource) throws IOException {
        String dir = resource.substring(0, resource.lastIndexOf('/') + 1);
        List<String> names = new ArrayList<>();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(dir + "dependencies")) {
            if (in != null)
                for (String line : new String(in.readAllBytes(), StandardCharsets.UTF_8).split("\n"))
                    if (!line.isBlank())
                        names.add(line.strip());
        }
        names.add(resource.substring(dir.length()));
        Path tmp = Files.createTempDirectory("kavro-native-");  // mode 700 on POSIX systems
        try {
            for (String name : names) {
                Path file = tmp.resolve(name);
                try (InputStream in = NativeLibrary.class.getResourceAsStream(dir + name)) {
                    if (in == null)
                        throw new IOException("the jar lists " + name + " but does not hold it");
                    Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
                }
                try {
                    System.load(file.toAbsolutePath().toString());
                } finally {
                    Files.deleteIfExists(file);
                }
            }
        } finally {
            Files.deleteIfExists(tmp);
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
