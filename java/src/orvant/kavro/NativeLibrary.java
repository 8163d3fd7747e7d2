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
import java.util.jar.Attributes;
import java.util.jar.Manifest;
import java.util.regex.Pattern;

/**
 * Loads the native library {@code tarnwell} once per class loader. The places tried, in
 * order:
 * <ol>
 * <li>the file named by the system property {@value #LIBRARY_PROPERTY}; when it does not
 * load for want of a shared library that this jar carries (ISA-L, libzstd), the carried copies are
 * loaded first and the file again;</li>
 * <li>the library found by name on {@code java.library.path}, which must be the version
 * of this jar (its manifest's {@code Implementation-Version}); another version is refused
 * rather than failing on its first call;</li>
 * <li>the copy packed in this jar for the running system (for instance
 * {@code linux-x86_64}), extracted to a private temporary directory that is deleted again
 * as soon as it is loaded. The directory is made in {@code java.io.tmpdir}, or in the
 * directory named by the system property {@value #TMPDIR_PROPERTY}, which must allow
 * running code from it (not mounted noexec) and be writable. Shared libraries the packed
 * copy needs beyond the C library and zlib are packed beside it, named in a resource
 * {@code dependencies}, and loaded before it.</li>
 * </ol>
 *
 * <p>When loading fails, every later attempt in the same VM throws an
 * {@link UnsatisfiedLinkError} with the first failure's message, whose cause is that
 * first failure.
 */
public final class NativeLibrary {
    /** System property naming the library file to load instead of searching for it. */
    public static final String LIBRARY_PROPERTY = "orvant.kavro.tarnwell.library";

    /** System property naming the directory the jar's copy of the library is extracted to. */
    public static final String TMPDIR_PROPERTY = "orvant.kavro.tarnwell.tmpdir";

    private static final String NAME = "tarnwell";

    // What the system says when it cannot map code from a file, as on a noexec mount.
    private static final Pattern NOT_EXECUTABLE =
        Pattern.compile("failed to map segment|Operation not permitted|Permission denied");

    private static final Once ONCE = new Once();

    private NativeLibrary() {
    }

    /**
     * Loads the library unless this class has loaded it already.
     *
     * @throws UnsatisfiedLinkError when no place holds a library that loads; its message
     *     names every place tried. Once loading has failed, every later call throws an
     *     error with the same message whose cause is the first failure.
     */
    public static void load() {
        ONCE.load(new Host());
    }

    /** What loading takes from the running VM; tests replace parts of it. */
    static class Host {
        String property(String key) {
            return System.getProperty(key);
        }

        void load(String absolutePath) {
            System.load(absolutePath);
        }

        void loadLibrary(String name) {
            System.loadLibrary(name);
        }

        /** A resource of this jar, null when it holds none of that name. */
        InputStream resource(String name) {
            return NativeLibrary.class.getResourceAsStream(name);
        }

        /** The loaded library's version text; UnsatisfiedLinkError when it has no such call. */
        String libraryVersion() {
            return NativeMsFile.version();
        }

        /** The version in the jar's manifest; null outside a jar that has one. */
        String jarVersion() {
            String version = NativeLibrary.class.getPackage().getImplementationVersion();
            Module module = NativeLibrary.class.getModule();
            if (version != null || !module.isNamed())
                return version;
            // On the module path the packages carry no manifest values: read the
            // module's own manifest.
            try (InputStream in = module.getResourceAsStream("META-INF/MANIFEST.MF")) {
                return in == null ? null
                    : new Manifest(in).getMainAttributes().getValue(Attributes.Name.IMPLEMENTATION_VERSION);
            } catch (IOException e) {
                return null;  // as without a manifest: nothing to compare with
            }
        }
    }

    /** Loads at most once, and repeats the first failure on every later attempt. */
    static final class Once {
        private boolean loaded;
        private boolean loading;
        private UnsatisfiedLinkError failure;

        synchronized void load(Host host) {
            // While loading, the version check initialises NativeMsFile, which calls load again.
            if (loaded || loading)
                return;
            if (failure != null) {
                UnsatisfiedLinkError again = new UnsatisfiedLinkError(failure.getMessage());
                again.initCause(failure);
                throw again;
            }
            loading = true;
            try {
                search(host);
                loaded = true;
            } catch (UnsatisfiedLinkError e) {
                failure = e;
                throw e;
            } catch (RuntimeException e) {
                failure = new UnsatisfiedLinkError("cannot load " + NAME + ": " + e);
                failure.initCause(e);
                throw failure;
            } finally {
                loading = false;
            }
        }
    }

    private static void search(Host host) {
        String named = host.property(LIBRARY_PROPERTY);
        if (named != null && !named.isEmpty()) {
            loadNamed(host, new File(named).getAbsolutePath());
            return;
        }
        UnsatisfiedLinkError byName;
        try {
            host.loadLibrary(NAME);
            checkVersion(host);
            return;
        } catch (UnsatisfiedLinkError e) {
            if (e instanceof VersionMismatch)
                throw e;
            byName = e;
        }
        String resource = resourceName();
        if (!holds(host, resource)) {
            UnsatisfiedLinkError e = new UnsatisfiedLinkError("no " + NAME + " for " + platform()
                + ": not in this jar (" + resource + "), not on java.library.path ("
                + host.property("java.library.path") + "); set -D" + LIBRARY_PROPERTY
                + "=/path/to/lib" + NAME + ".so");
            e.addSuppressed(byName);
            throw e;
        }
        String dir = directoryOf(resource);
        List<String> names = dependencies(host, dir);
        names.add(resource.substring(dir.length()));
        try {
            loadCopies(host, dir, names);
        } catch (UnsatisfiedLinkError e) {
            e.addSuppressed(byName);
            throw e;
        }
    }

    /**
     * Loads the file named by the property. When the system cannot find a library the jar
     * carries (it names it in its error), the carried copies are loaded and the file again.
     */
    private static void loadNamed(Host host, String file) {
        UnsatisfiedLinkError first;
        try {
            host.load(file);
            return;
        } catch (UnsatisfiedLinkError e) {
            first = e;
        }
        String dir = directoryOf(resourceName());
        List<String> carried;
        try {
            carried = dependencies(host, dir);
        } catch (UnsatisfiedLinkError e) {
            first.addSuppressed(e);
            carried = List.of();
        }
        String message = String.valueOf(first.getMessage());
        if (carried.stream().noneMatch(message::contains))
            throw named(file, first, null);
        try {
            loadCopies(host, dir, carried);
            host.load(file);
        } catch (UnsatisfiedLinkError e) {
            throw named(file, e, first);
        }
    }

    private static UnsatisfiedLinkError named(String file, UnsatisfiedLinkError cause, UnsatisfiedLinkError earlier) {
        UnsatisfiedLinkError e = new UnsatisfiedLinkError("cannot load " + file + " (named by -D" + LIBRARY_PROPERTY
            + "): " + cause.getMessage());
        e.initCause(cause);
        if (earlier != null)
            e.addSuppressed(earlier);
        return e;
    }

    /** Signals a library of another version than the jar's. */
    private static final class VersionMismatch extends UnsatisfiedLinkError {
        private static final long serialVersionUID = 1L;

        VersionMismatch(String message) {
            super(message);
        }
    }

    private static void checkVersion(Host host) {
        String jar = host.jarVersion();
        if (jar == null)
            return;  // classes outside the packed jar: nothing to compare with
        String library;
        try {
            library = host.libraryVersion();
        } catch (UnsatisfiedLinkError e) {
            library = null;  // older than the version call
        }
        String problem = versionMismatch(jar, library);
        if (problem != null)
            throw new VersionMismatch(problem + "; remove it from java.library.path ("
                + host.property("java.library.path") + ") or set -D" + LIBRARY_PROPERTY
                + "=/path/to/lib" + NAME + ".so of version " + jar);
    }

    /**
     * Why a library of version text library does not serve a jar of version jar, or null
     * when it does: the library's text starts with the jar's version, then a space or
     * nothing. A null library version stands for a library without the version call.
     */
    static String versionMismatch(String jar, String library) {
        if (library == null)
            return "lib" + NAME + " on java.library.path is older than version " + jar
                + " of this jar (it has no version call)";
        String number = library.strip().split(" ", 2)[0];
        if (number.equals(jar))
            return null;
        return "lib" + NAME + " on java.library.path is version " + library + " but this jar is version " + jar;
    }

    private static boolean holds(Host host, String resource) {
        try (InputStream in = host.resource(resource)) {
            return in != null;
        } catch (IOException e) {
            return false;
        }
    }

    private static String directoryOf(String resource) {
        return resource.substring(0, resource.lastIndexOf('/') + 1);
    }

    /** The shared libraries packed beside the library, in load order; empty when none. */
    private static List<String> dependencies(Host host, String dir) {
        List<String> names = new ArrayList<>();
        try (InputStream in = host.resource(dir + "dependencies")) {
            if (in != null)
                for (String line : new String(in.readAllBytes(), StandardCharsets.UTF_8).split("\n"))
                    if (!line.isBlank())
                        names.add(line.strip());
        } catch (IOException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot read " + dir + "dependencies in this jar: " + e);
            error.initCause(e);
            throw error;
        }
        return names;
    }

    /**
     * Copies the named resources of dir into a new temporary directory only this user can
     * enter, loads each in turn, and deletes them: loaded libraries stay mapped, and the
     * system finds a loaded dependency by its SONAME, the name it is packed under.
     */
    private static void loadCopies(Host host, String dir, List<String> names) {
        String root = host.property(TMPDIR_PROPERTY);
        boolean named = root != null && !root.isEmpty();
        String where = named ? root + " (named by -D" + TMPDIR_PROPERTY + ")"
                             : host.property("java.io.tmpdir") + " (java.io.tmpdir)";
        String advice = "; name another directory with -D" + TMPDIR_PROPERTY + "=DIR, or the library with -D"
            + LIBRARY_PROPERTY + "=/path/to/lib" + NAME + ".so";
        Path tmp;
        try {
            tmp = named ? Files.createTempDirectory(Path.of(root), "kavro-native-")  // mode 700 on POSIX
                        : Files.createTempDirectory("kavro-native-");
        } catch (IOException | RuntimeException e) {
            throw linkError("cannot make a directory for the library in " + where + ": " + e
                + " (is it read-only or missing?)" + advice, e);
        }
        try {
            for (String name : names) {
                Path file = tmp.resolve(name);
                try (InputStream in = host.resource(dir + name)) {
                    if (in == null)
                        throw linkError("the jar lists " + name + " but does not hold it", null);
                    Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
                } catch (IOException e) {
                    throw linkError("cannot write " + name + " to " + tmp + " in " + where + ": " + e
                        + " (is it read-only or full?)" + advice, e);
                }
                try {
                    host.load(file.toAbsolutePath().toString());
                } catch (UnsatisfiedLinkError e) {
                    String message = String.valueOf(e.getMessage());
                    throw linkError("cannot load " + name + " extracted to " + where + ": " + message
                        + (NOT_EXECUTABLE.matcher(message).find()
                           ? " (the directory does not allow running code from it: mounted noexec?)" : "")
                        + advice, e);
                } finally {
                    deleteQuietly(file);
                }
            }
        } finally {
            deleteQuietly(tmp);
        }
    }

    private static UnsatisfiedLinkError linkError(String message, Throwable cause) {
        UnsatisfiedLinkError e = new UnsatisfiedLinkError(message);
        if (cause != null)
            e.initCause(cause);
        return e;
    }

    private static void deleteQuietly(Path file) {
        try {
            Files.deleteIfExists(file);
        } catch (IOException e) {
            // a copy left behind in a temporary directory does no harm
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
