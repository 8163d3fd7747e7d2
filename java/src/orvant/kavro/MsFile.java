package orvant.kavro;

import java.io.InterruptedIOException;
import java.io.UncheckedIOException;
import java.lang.ref.Cleaner;
import java.nio.file.FileSystems;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Iterator;
import java.util.List;
import java.util.NoSuchElementException;
import java.util.Objects;
import java.util.Optional;
import java.util.PrimitiveIterator;
import java.util.Spliterator;
import java.util.Spliterators;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import java.util.stream.StreamSupport;

/**
 * A mass-spectrometry data file opened for reading: mzML (also indexed), mzXML, MGF or
 * BTDX, each also gzip-compressed. Spectra and chromatograms are read from the file when
 * asked for, in any order.
 *
 * <pre>{@code
 * try (MsFile file = MsFile.open(Path.of("run.mzML"))) {
 *     for (Spectrum s : file.spectra())
 *         System.out.println(s.index() + " " + s.retentionTime() + " " + s.totalIonCurrent());
 * }
 * }</pre>
 *
 * <p>One file may be read from several threads at once: spectra are read through a cursor
 * of the file per thread that reads at the same time (plain files by positional reads, gzip
 * files from the checkpoints found when the file was opened), so that
 * {@code file.spectraWithPeaks().parallel()} and the other streams made parallel read
 * spectra side by side; chromatograms and the header are read one thread at a time. A
 * single thread reading the spectra of a plain mzML file in order gets the second core too:
 * the next spectra are read ahead on a helper thread while a core is free.
 * {@link #close()} waits for the calls in progress; a closed file throws
 * {@link IllegalStateException}. A file that is never closed is closed once it becomes
 * unreachable.
 *
 * <p>A spectrum or chromatogram that cannot be read fails with a message naming the file
 * and the element before the library's own message, for instance
 * {@code run.mzML: spectrum 3 (id "scan=4"): [SpectrumList_mzML::spectrum()] ...};
 * {@link MsFileException#libraryMessage()} gives the library's message alone.
 *
 * <p>Every failure a file causes is one of the {@link MsFileException}s the methods
 * declare. A failure of the library that no file causes (a fault of the library itself)
 * is a plain {@link RuntimeException} carrying the library's message.
 */
public final class MsFile implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    /**
     * The native handle, apart from the MsFile so that the cleaner can close it. Calls use
     * it under the read lock, any number at once; closing it takes the write lock, so that
     * it waits for the calls in progress. Once a close has begun, new calls are refused; a
     * close whose wait is interrupted is done by the last call to end.
     */
    private static final class State implements Runnable {
        private final ReentrantReadWriteLock lock = new ReentrantReadWriteLock();
        private volatile boolean closing;
        private long handle;

        State(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {  // at most once: close() or the cleaner
            closing = true;
            try {
                lock.writeLock().lockInterruptibly();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();  // the last call in progress closes the handle
                return;
            }
            try {
                closeHandle();
            } finally {
                lock.writeLock().unlock();
            }
        }

        /** Under the write lock. */
        private void closeHandle() {
            long h = handle;
            handle = 0;
            if (h != 0)
                NativeMsFile.close(h);
        }

        /** After a call: closes the handle when a close stopped waiting and no call is left. */
        private void closeIfLast() {
            if (closing && lock.writeLock().tryLock()) {
                try {
                    closeHandle();
                } finally {
                    lock.writeLock().unlock();
                }
            }
        }

        /** What call gives with the handle, which stays open meanwhile. */
        <T> T with(Call<T> call) throws MalformedDataException {
            lock.readLock().lock();
            try {
                if (handle == 0 || closing)
                    throw new IllegalStateException("MsFile is closed");
                return call.with(handle);
            } finally {
                lock.readLock().unlock();
                closeIfLast();
            }
        }

        /** The same for a call that may be interrupted. */
        <T> T withInterruptible(LongCall<T> call) throws MalformedDataException, InterruptedIOException {
            lock.readLock().lock();
            try {
                if (handle == 0 || closing)
                    throw new IllegalStateException("MsFile is closed");
                return call.with(handle);
            } finally {
                lock.readLock().unlock();
                closeIfLast();
            }
        }

        boolean isClosed() {
            return closing;
        }

        /** Whether this thread is inside a call on the file (in a progress listener, say). */
        boolean inCall() {
            return lock.getReadHoldCount() > 0;
        }
    }

    /** A native call with the open handle. */
    @FunctionalInterface
    private interface Call<T> {
        T with(long handle) throws MalformedDataException;
    }

    /** A native call with the open handle that may be interrupted. */
    @FunctionalInterface
    private interface LongCall<T> {
        T with(long handle) throws MalformedDataException, InterruptedIOException;
    }

    private final Path path;
    private final ProgressListener progressListener;  // null: none
    private final State state;
    private final Cleaner.Cleanable cleanable;
    // The counts once known, else -1: a gzip file's spectra are found as they are read,
    // and its chromatograms lie behind them.
    private volatile int spectrumCount;
    private volatile int chromatogramCount = -1;
    // Whether the peaks of a spectrum were asked for since spectrum() last read one: the
    // next is then read with its peaks in one parse, and they wait on it for its getters.
    private volatile boolean peaksAsked;

    private MsFile(Path path, long handle, ProgressListener progressListener) throws MalformedDataException {
        this.path = path;
        this.progressListener = progressListener;
        this.state = new State(handle);
        this.cleanable = CLEANER.register(this, state);
        try {
            this.spectrumCount = NativeMsFile.knownSpectrumCount(handle);
        } catch (MalformedDataException | RuntimeException e) {
            cleanable.clean();
            throw e;
        }
    }

    /**
     * How a file is opened. The defaults keep nothing anywhere; {@link #savedIndexIn(Path)}
     * keeps the index of a gzip file in a directory, so that the next open of the same
     * file need not decompress it from the start. What is read never depends on them: what
     * a saved index holds is confirmed by the file where it is used (each access point by
     * decoding its stretch, each spectrum it lists by the element at its offset, the count
     * by the end of the spectrum list, each answer of the time index by the headers of the
     * spectra it rests on), and once anything disagrees the saved data are given up and
     * built from the file.
     */
    public static final class Options {
        private static final Options DEFAULTS = new Options(null);

        private final Path savedIndexDirectory;
        private final ProgressListener progressListener;

        private Options(Path savedIndexDirectory) {
            this(savedIndexDirectory, null);
        }

        private Options(Path savedIndexDirectory, ProgressListener progressListener) {
            this.savedIndexDirectory = savedIndexDirectory;
            this.progressListener = progressListener;
        }

        /**
         * These options with a listener told how long work on the file comes on (see
         * {@link ProgressListener}); the work can be interrupted with or without one.
         *
         * @param listener the listener
         * @return new options
         */
        public Options withProgress(ProgressListener listener) {
            return new Options(savedIndexDirectory, java.util.Objects.requireNonNull(listener, "listener"));
        }

        /**
         * The listener told how long work comes on, if any.
         *
         * @return the listener, or empty
         */
        public Optional<ProgressListener> progressListener() {
            return Optional.ofNullable(progressListener);
        }

        /**
         * The defaults: nothing is saved or looked for.
         *
         * @return the default options
         */
        public static Options defaults() {
            return DEFAULTS;
        }

        /**
         * Options that keep the index of a gzip file in dir (made when missing): written once
         * the file has been read through, and used by later opens of the same file while its
         * size, modification time and first and last 64 KiB are unchanged. A damaged or stale
         * index is ignored and written anew. One file per data file, named by a hash of its
         * absolute path.
         *
         * @param dir the directory, of the default file system
         * @return new options
         */
        public static Options savedIndexIn(Path dir) {
            if (dir.getFileSystem() != FileSystems.getDefault())
                throw new UnsupportedOperationException(dir.toUri() + ": only directories of the default file system");
            return new Options(dir);
        }

        /**
         * The directory that keeps the indexes of gzip files, if any.
         *
         * @return the directory, or empty
         */
        public Optional<Path> savedIndexDirectory() {
            return Optional.ofNullable(savedIndexDirectory);
        }
    }

    /**
     * Opens a data file with the default options; see {@link #open(Path, Options)}.
     *
     * @param path the file, of the default file system
     * @return the open file, to be closed by the caller
     * @throws MsFileNotFoundException as {@link #open(Path, Options)} does
     * @throws FileNotReadableException as {@link #open(Path, Options)} does
     * @throws UnsupportedFormatException as {@link #open(Path, Options)} does
     * @throws MalformedDataException as {@link #open(Path, Options)} does
     */
    public static MsFile open(Path path)
        throws MsFileNotFoundException, FileNotReadableException, UnsupportedFormatException, MalformedDataException {
        return open(path, Options.defaults());
    }

    /**
     * Opens a data file. The format is recognised from the content (and the ".mgf" name).
     *
     * @param path the file, of the default file system
     * @param options how the file is opened
     * @return the open file, to be closed by the caller
     * @throws MsFileNotFoundException when nothing exists at path, or path is empty
     *     ("no file name given")
     * @throws FileNotReadableException when path is a directory or cannot be read
     * @throws UnsupportedFormatException when no reader recognises the file
     * @throws MalformedDataException when the file's header is damaged
     * @throws UnsupportedOperationException when path belongs to another file system,
     *     such as that of a zip file: the library reads files by name
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static MsFile open(Path path, Options options)
        throws MsFileNotFoundException, FileNotReadableException, UnsupportedFormatException, MalformedDataException {
        if (path.getFileSystem() != FileSystems.getDefault())
            throw new UnsupportedOperationException(
                path.toUri() + ": only files of the default file system can be opened");
        // Whether the name can be read (empty, missing, a directory, not permitted, not a
        // regular file) is decided by the library, which says so in the exceptions above.
        String name = path.toFile().getPath();
        NativeLibrary.load();
        long handle;
        try {
            // No lock: the library builds its tables once, thread-safely, and files share nothing.
            handle = options.savedIndexDirectory == null ? NativeMsFile.open(name)
                : NativeMsFile.openWithIndexDir(name, options.savedIndexDirectory.toFile().getPath());
        } catch (FileNotReadableException e) {
            throw new FileNotReadableException(withName(name, e), e);
        } catch (UnsupportedFormatException e) {
            throw new UnsupportedFormatException(withName(name, e), e);
        } catch (MalformedDataException e) {
            throw new MalformedDataException(withName(name, e), e);
        }
        return new MsFile(path, handle, options.progressListener);
    }

    /**
     * Opens a data file by name; see {@link #open(Path)}.
     *
     * @param path the file's name
     * @return the open file
     * @throws MsFileException as {@link #open(Path)} does
     */
    public static MsFile open(String path) throws MsFileException {
        return open(Path.of(path));
    }

    /**
     * Checks a whole file in one pass and reports what is wrong instead of throwing:
     * well-formed XML (also after the root element), declared counts, unique ids,
     * references, every index entry and array, every value the readers convert, every
     * gzip member's CRC and length, a self-indexed gzip member table, the stored SHA-1
     * checksum, unknown vocabulary terms. A file that cannot be read is a report with the problem
     * "file-unreadable". Runs in bounded memory, about as long as reading every peak.
     *
     * @param path the file, of the default file system
     * @return the report
     * @throws NullPointerException when path is null
     * @throws UnsupportedOperationException when path belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static CheckReport check(Path path) {
        try {
            return checkWith(path, null);
        } catch (InterruptedIOException e) {
            throw new AssertionError("a check without a relay is never interrupted", e);
        }
    }

    /**
     * {@link #check(Path)} telling the options' {@link ProgressListener} (work "file check",
     * bytes of the file read and its size) at most a few times a second, and once more at
     * the end; interrupting the calling thread ends the check. Only the listener of the
     * options counts.
     *
     * @param path the file, of the default file system
     * @param options the listener, if any
     * @return the report, the same as check(path) gives
     * @throws InterruptedIOException when the thread is interrupted during the check
     * @throws NullPointerException when path or options is null
     * @throws UnsupportedOperationException when path belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static CheckReport check(Path path, Options options) throws InterruptedIOException {
        java.util.Objects.requireNonNull(path, "MsFile.check: the path is null");
        java.util.Objects.requireNonNull(options, "MsFile.check: the options are null");
        return checkWith(path, new ProgressRelay(options.progressListener, "file check"));
    }

    private static CheckReport checkWith(Path path, ProgressRelay relay) throws InterruptedIOException {
        java.util.Objects.requireNonNull(path, "MsFile.check: the path is null");
        if (path.getFileSystem() != FileSystems.getDefault())
            throw new UnsupportedOperationException(
                path.toUri() + ": only files of the default file system can be checked");
        NativeLibrary.load();
        return CheckReport.of(NativeFileCheck.check(path.toFile().getPath(), relay));
    }

    /**
     * The version of the native library, for instance "2.0.1607 (Zelt v4.3 QUILLMARK rev 1, ...)".
     *
     * @return the version text
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static String version() {
        NativeLibrary.load();
        return NativeMsFile.version();
    }

    /**
     * The path this file was opened with.
     *
     * @return the path
     */
    public Path path() {
        return path;
    }

    /**
     * Number of spectra, including any that belong to other source files. The spectra of
     * a gzip file are found as they are read: unless a saved index knew them, the first
     * call reads on to the end of the spectrum list, once, telling the options'
     * {@link ProgressListener} (work "spectrum count": spectra found, of the count the
     * file declares; once more at the end with the count found as both).
     *
     * @return the count
     * @throws MalformedDataException when the file is found damaged on the way, as
     *     {@link #spectrum(int)} throws it
     * @throws UncheckedIOException whose cause is an {@link InterruptedIOException} when
     *     the thread is interrupted during that read (the next call goes on from there)
     * @throws IllegalStateException when the file is closed
     */
    public int spectrumCount() throws MalformedDataException {
        int n = spectrumCount;
        if (n < 0) {
            try {
                n = state.withInterruptible(h -> NativeMsFileTimes.spectrumCount(h, relay("spectrum count")));
            } catch (MalformedDataException e) {
                throw new MalformedDataException(withName(path.toFile().getPath(), e), e);
            } catch (InterruptedIOException e) {
                throw new UncheckedIOException(e.getMessage(), e);
            }
            spectrumCount = n;
        }
        return n;
    }

    /** Raises IndexOutOfBoundsException unless there is a spectrum at index, found without reading past it. */
    private void checkSpectrum(int index) throws MalformedDataException {
        int n = spectrumCount;
        if (n >= 0) {
            checkIndex(index, n, "spectrum");
        } else if (index < 0 || !state.with(handle -> NativeMsFile.hasSpectrum(handle, index))) {
            checkIndex(index, spectrumCount(), "spectrum");
        }
    }

    /** The positions of every spectrum in order, each found when the stream reaches it. */
    private IntStream indices() {
        int n = spectrumCount;
        if (n >= 0)
            return IntStream.range(0, n);
        PrimitiveIterator.OfInt found = new PrimitiveIterator.OfInt() {
            private int next;

            @Override
            public boolean hasNext() {
                return unchecked(i -> state.with(handle -> NativeMsFile.hasSpectrum(handle, i)), next);
            }

            @Override
            public int nextInt() {
                if (!hasNext())
                    throw new NoSuchElementException();
                return next++;
            }
        };
        return StreamSupport.intStream(Spliterators.spliteratorUnknownSize(found, Spliterator.ORDERED), false);
    }

    /**
     * Reads the header of one spectrum. Once the peaks of a spectrum have been asked for
     * since the last call, it reads the peaks too, in the same pass, for the spectrum's
     * getters to hand out (see {@link Spectrum}).
     *
     * @param index position in the spectrum list, from 0
     * @return the spectrum
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when the spectrum is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Spectrum spectrum(int index) throws MalformedDataException {
        checkSpectrum(index);
        if (peaksAsked) {
            peaksAsked = false;
            try {
                return readWithPeaks(index, true).spectrum();
            } catch (MalformedDataException e) {
                // Damaged peaks: the header alone may still be read, its peaks raise when asked for.
            }
        }
        double[] numbers = new double[NativeMsFile.NUMBERS];
        Object[] parts = state.with(handle -> {
            try {
                return NativeMsFile.spectrum(handle, index, numbers);
            } catch (MsFileException e) {
                throw located(e, "spectrum", index, spectrumId(handle, index));
            }
        });
        return new Spectrum(this, index, numbers, parts);
    }

    /**
     * Reads every data array of one spectrum, in file order: m/z and intensity, and any
     * others the file carries (ion mobility, charge, noise, non-standard arrays ...), with
     * their data types; string arrays with their texts, integer arrays also as exact longs.
     *
     * @param index position in the spectrum list, from 0
     * @return the arrays; empty for a spectrum without arrays
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when the peak data is damaged
     * @throws IllegalStateException when the file is closed
     */
    public List<DataArray> dataArrays(int index) throws MalformedDataException {
        checkSpectrum(index);
        Object[] a = state.with(handle -> {
            try {
                return NativeDetails.dataArrays(handle, index);
            } catch (MsFileException e) {
                throw located(e, "spectrum", index, spectrumId(handle, index));
            }
        });
        String[] accessions = (String[]) a[0];
        String[] names = (String[]) a[1];
        String[] units = (String[]) a[2];
        double[][] values = (double[][]) a[3];
        String[] types = (String[]) a[4];
        String[][] strings = (String[][]) a[5];
        long[][] integers = (long[][]) a[6];
        String[] compressions = (String[]) a[7];
        List<DataArray> arrays = new ArrayList<>(accessions.length);
        for (int k = 0; k < accessions.length; ++k)
            arrays.add(new DataArray(accessions[k], names[k], units[k], values[k], types[k], List.of(strings[k]),
                                     integers[k], compressions[k]));
        return Collections.unmodifiableList(arrays);
    }

    /**
     * Reads the peaks of one spectrum.
     *
     * @param index position in the spectrum list, from 0
     * @return the peaks
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when the peak data is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Peaks peaks(int index) throws MalformedDataException {
        checkSpectrum(index);
        double[][] p = state.with(handle -> {
            try {
                return NativeMsFile.peaks(handle, index);
            } catch (MsFileException e) {
                throw located(e, "spectrum", index, spectrumId(handle, index));
            }
        });
        return peaksOf(p);
    }

    /**
     * All spectra in file order, each read when the iteration reaches it. A damaged
     * spectrum ends the iteration with an {@link UncheckedIOException} whose cause is the
     * {@link MalformedDataException}.
     *
     * The exception's message is that of the MalformedDataException.
     *
     * @return an iterable that may be iterated more than once
     */
    public Iterable<Spectrum> spectra() {
        return () -> new Iterator<Spectrum>() {
            private int next;

            @Override
            public boolean hasNext() {
                int n = spectrumCount;
                return n >= 0 ? next < n : unchecked(i -> state.with(handle -> NativeMsFile.hasSpectrum(handle, i)), next);
            }

            @Override
            public Spectrum next() {
                if (!hasNext())
                    throw new NoSuchElementException();
                return unchecked(next++);
            }
        };
    }

    /**
     * All spectra in file order as a sequential stream; failures as in {@link #spectra()}.
     * Made parallel, it reads the spectra on several threads at once.
     *
     * @return a stream reading each spectrum when it is reached
     */
    public Stream<Spectrum> stream() {
        return indices().mapToObj(this::unchecked);
    }

    /**
     * All spectra in file order, each with its peaks, as a sequential stream. Each element
     * is read when the stream reaches it (its header, then its peaks), so that neither
     * {@link Spectrum#peaks()} nor its checked exception is needed in the stream's
     * lambdas. A spectrum whose header or peaks are damaged ends the stream with an
     * {@link UncheckedIOException} whose cause is the {@link MalformedDataException} and
     * whose message is that exception's. Made parallel, it reads the spectra on several
     * threads at once (each thread through a cursor of its own).
     *
     * <pre>{@code
     * double[] tics = file.spectraWithPeaks()
     *     .mapToDouble(s -> Arrays.stream(s.peaks().intensity()).sum())
     *     .toArray();
     * }</pre>
     *
     * @return a stream reading each spectrum and its peaks when it is reached
     */
    public Stream<SpectrumWithPeaks> spectraWithPeaks() {
        return indices().mapToObj(i -> unchecked(this::spectrumWithPeaks, i));
    }

    /** Reads the spectrum at index and its peaks in one native call. */
    private SpectrumWithPeaks spectrumWithPeaks(int index) throws MalformedDataException {
        checkSpectrum(index);
        return readWithPeaks(index, false);
    }

    /**
     * The same for a checked index; pending: the peaks also wait on the spectrum for its
     * getters.
     */
    private SpectrumWithPeaks readWithPeaks(int index, boolean pending) throws MalformedDataException {
        double[] numbers = new double[NativeMsFile.NUMBERS];
        Object[] both = state.with(handle -> {
            try {
                return NativeMsFile.spectrumWithPeaks(handle, index, numbers);
            } catch (MsFileException e) {
                throw located(e, "spectrum", index, spectrumId(handle, index));
            }
        });
        Peaks peaks = peaksOf((double[][]) both[3]);
        return new SpectrumWithPeaks(new Spectrum(this, index, numbers, both, pending ? peaks : null), peaks);
    }

    /** Notes that a spectrum's peaks were asked for (see spectrum()). */
    void peaksAsked() {
        if (!peaksAsked)
            peaksAsked = true;
    }

    /** Raises IllegalStateException, as a read would, once the file is closed. */
    void checkOpen() {
        if (state.isClosed())
            throw new IllegalStateException("MsFile is closed");
    }

    /** Peaks from the arrays the native reader gives: m/z, intensity[, ion mobility, {kind}]. */
    private static Peaks peaksOf(double[][] p) {
        if (p.length == 4)
            return new Peaks(p[0], p[1], p[2], IonMobility.Kind.ofCode(p[3][0]));
        return new Peaks(p[0], p[1]);
    }

    /**
     * Finds a spectrum by its scan number without reading the spectra (an MGF file's
     * SCANS lines are noted when it opens). Where several spectra have the number, the
     * first of them in file order; {@link #findAllByScanNumber(int)} gives them all.
     *
     * @param scanNumber the scan number, as {@link Spectrum#scanNumber()} gives it
     * @return the first spectrum with that number, or empty when none has it
     * @throws MalformedDataException when the spectrum found is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Optional<Spectrum> findByScanNumber(int scanNumber) throws MalformedDataException {
        int index = state.with(handle -> NativeMsFile.findByScanNumber(handle, scanNumber));
        return index < 0 ? Optional.empty() : Optional.of(spectrum(index));
    }

    /**
     * The positions of every spectrum with a scan number, without reading the spectra.
     *
     * @param scanNumber the scan number, as {@link Spectrum#scanNumber()} gives it
     * @return the positions in ascending order; empty when none has that number
     * @throws MalformedDataException when the file is found damaged on the way
     * @throws IllegalStateException when the file is closed
     */
    public int[] findAllByScanNumber(int scanNumber) throws MalformedDataException {
        return state.with(handle -> NativeDetails.findAllByScanNumber(handle, scanNumber));
    }

    /**
     * Finds a spectrum by its native id (for instance "controllerType=0 controllerNumber=1
     * scan=5") through the file's index, without reading the other spectra. Where several
     * spectra share the id, the first of them in file order; {@link #findAllById(String)}
     * gives them all. The first call notes which ids are shared, in one pass over the index.
     *
     * @param id the id, as {@link Spectrum#nativeId()} gives it
     * @return the first spectrum with that id, or empty when none has it
     * @throws MalformedDataException when the spectrum found is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Optional<Spectrum> findById(String id) throws MalformedDataException {
        Objects.requireNonNull(id, "id");
        int index = state.with(handle -> NativeDetails.findById(handle, id));
        return index < 0 ? Optional.empty() : Optional.of(spectrum(index));
    }

    /**
     * The positions of every spectrum with a native id, without reading the spectra.
     *
     * @param id the id, as {@link Spectrum#nativeId()} gives it
     * @return the positions in ascending order; empty when none has that id
     * @throws MalformedDataException when the file is found damaged on the way
     * @throws IllegalStateException when the file is closed
     */
    public int[] findAllById(String id) throws MalformedDataException {
        Objects.requireNonNull(id, "id");
        return state.with(handle -> NativeDetails.findAllById(handle, id));
    }

    /**
     * Finds a chromatogram by its id (for instance "TIC").
     *
     * @param id the id, as {@link Chromatogram#id()} gives it
     * @return the chromatogram, or empty when none has that id
     * @throws MalformedDataException when the chromatogram found is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Optional<Chromatogram> findChromatogramById(String id) throws MalformedDataException {
        Objects.requireNonNull(id, "id");
        int index = state.with(handle -> NativeDetails.findChromatogramById(handle, id));
        return index < 0 ? Optional.empty() : Optional.of(chromatogram(index));
    }

    /**
     * Every parameter one spectrum states, in file order by element: its own, then those
     * of its scan list, scans, scan windows, precursors (isolation window, selected ions,
     * activation), products and data arrays, each with where it stood (see {@link Term}).
     * A collision energy stated as "activation energy" (MS:1000509) is found here too.
     *
     * <pre>{@code
     * for (Term t : file.terms(0))
     *     if (t.where().equals("activation"))
     *         System.out.println(t.name() + " = " + t.value() + " " + t.unitName());
     * }</pre>
     *
     * @param index position in the spectrum list, from 0
     * @return the parameters
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when the spectrum is damaged
     * @throws IllegalStateException when the file is closed
     */
    public List<Term> terms(int index) throws MalformedDataException {
        checkSpectrum(index);
        return Term.listOf(state.with(handle -> {
            try {
                return NativeDetails.spectrumTerms(handle, index);
            } catch (MsFileException e) {
                throw located(e, "spectrum", index, spectrumId(handle, index));
            }
        }));
    }

    /**
     * Every parameter one chromatogram states: its own, its precursor's and product's and
     * its data arrays', each with where it stood (see {@link Term}).
     *
     * @param index position in the chromatogram list, from 0
     * @return the parameters
     * @throws IndexOutOfBoundsException when index is not below {@link #chromatogramCount()}
     * @throws MalformedDataException when the chromatogram is damaged
     * @throws IllegalStateException when the file is closed
     */
    public List<Term> chromatogramTerms(int index) throws MalformedDataException {
        checkIndex(index, chromatogramCount(), "chromatogram");
        return Term.listOf(state.with(handle -> {
            try {
                return NativeDetails.chromatogramTerms(handle, index);
            } catch (MsFileException e) {
                throw located(e, "chromatogram", index, null);
            }
        }));
    }

    /**
     * Every parameter the header states: file content, source files, contacts, samples,
     * software, instrument configurations and their components, data processing, scan
     * settings and the run, each with where it stood (see {@link Term}); kavro's own
     * software entry and the entry of the file it read stand at "software, added by kavro"
     * and "source file, added by kavro".
     *
     * @return the parameters
     * @throws MalformedDataException when the header cannot be read
     * @throws IllegalStateException when the file is closed
     */
    public List<Term> runTerms() throws MalformedDataException {
        return Term.listOf(state.with(NativeDetails::runTerms));
    }

    /**
     * Number of chromatograms. Those of a gzip mzML file lie behind its spectra: the first
     * call reads on to them, once.
     *
     * @return the count; 0 for formats without chromatograms
     * @throws MalformedDataException when the file is found damaged on the way, as
     *     {@link #chromatogram(int)} throws it
     * @throws IllegalStateException when the file is closed
     */
    public int chromatogramCount() throws MalformedDataException {
        int n = chromatogramCount;
        if (n < 0) {
            try {
                n = state.with(NativeMsFile::chromatogramCount);
            } catch (MalformedDataException e) {
                throw new MalformedDataException(withName(path.toFile().getPath(), e), e);
            }
            chromatogramCount = n;
        }
        return n;
    }

    /**
     * Reads one chromatogram with its arrays.
     *
     * @param index position in the chromatogram list, from 0
     * @return the chromatogram
     * @throws IndexOutOfBoundsException when index is not below {@link #chromatogramCount()}
     * @throws MalformedDataException when the chromatogram is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Chromatogram chromatogram(int index) throws MalformedDataException {
        checkIndex(index, chromatogramCount(), "chromatogram");
        Object[] parts = state.with(handle -> {
            try {
                return NativeMsFile.chromatogram(handle, index);
            } catch (MsFileException e) {
                String id;
                try {
                    id = NativeMsFile.chromatogramId(handle, index);
                } catch (MsFileException | RuntimeException again) {
                    id = null;  // the failure is named by position alone
                }
                throw located(e, "chromatogram", index, id);
            }
        });
        return new Chromatogram(index, parts);
    }

    /**
     * What the header says about the run.
     *
     * @return the run information; parts the file does not give are empty
     * @throws MalformedDataException when the header cannot be read
     * @throws IllegalStateException when the file is closed
     */
    public RunInfo runInfo() throws MalformedDataException {
        return RunInfo.of(state.with(NativeMsFile::runInfo));
    }

    /**
     * What the header says about the instrument.
     *
     * @return the instrument; parts the file does not give are empty
     * @throws MalformedDataException when the header cannot be read
     * @throws IllegalStateException when the file is closed
     */
    public Instrument instrument() throws MalformedDataException {
        return Instrument.of(state.with(NativeMsFile::instrument));
    }

    // ---- by time, by precursor, ion chromatograms ----
    //
    // Each is answered from the file's time index: the time, MS level and precursor of
    // every spectrum, read from the headers (never the peaks) by the first call, once, and
    // kept with the saved index of a gzip file (Options.savedIndexIn) for later opens.
    // That first call reads every header (a gzip file through all of it): it tells the
    // ProgressListener of the options, and an interrupt of its thread ends it with
    // InterruptedIOException (a later call builds the index again).

    private ProgressRelay relay(String work) {
        return new ProgressRelay(progressListener, work);
    }

    /**
     * The spectrum whose retention time is nearest seconds; see {@link #spectrumAt(double, int)}.
     *
     * <pre>{@code
     * Optional<Spectrum> ms1 = file.spectrumAt(600.0, 1);  // the MS1 spectrum nearest 10 min
     * }</pre>
     *
     * @param seconds the time
     * @return the spectrum, or empty when no spectrum has a time
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public Optional<Spectrum> spectrumAt(double seconds) throws MalformedDataException, InterruptedIOException {
        return spectrumAt(seconds, 0);
    }

    /**
     * The spectrum of an MS level whose retention time is nearest seconds. Between two
     * equally near, the earlier time; between equal times, the lower index. Spectra
     * without a time are never found; the file's times need not be sorted.
     *
     * @param seconds the time
     * @param msLevel the MS level, 0 for any
     * @return the spectrum, or empty when no spectrum of the level has a time, or seconds is NaN
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public Optional<Spectrum> spectrumAt(double seconds, int msLevel) throws MalformedDataException, InterruptedIOException {
        int index = state.withInterruptible(h -> NativeMsFileTimes.spectrumAt(h, seconds, msLevel, relay("time index")));
        return index < 0 ? Optional.empty() : Optional.of(spectrum(index));
    }

    /**
     * The positions of the spectra of an MS level whose retention time t has
     * {@code from <= t <= to}, in file order.
     *
     * @param from the first time, seconds
     * @param to the last time, seconds
     * @param msLevel the MS level, 0 for any
     * @return the positions; empty when from &gt; to
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public IntStream indicesBetween(double from, double to, int msLevel) throws MalformedDataException, InterruptedIOException {
        return IntStream.of(state.withInterruptible(h -> NativeMsFileTimes.spectraBetween(h, from, to, msLevel, relay("time index"))));
    }

    /**
     * The spectra whose retention time t has {@code from <= t <= to}, in file order, each
     * read when the stream reaches it (failures as in {@link #stream()}).
     *
     * <pre>{@code
     * file.spectraBetween(300, 360).filter(s -> s.msLevel().orElse(0) == 2).count();
     * }</pre>
     *
     * @param from the first time, seconds
     * @param to the last time, seconds
     * @return the spectra
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public Stream<Spectrum> spectraBetween(double from, double to) throws MalformedDataException, InterruptedIOException {
        return spectraBetween(from, to, 0);
    }

    /**
     * The spectra of an MS level whose retention time t has {@code from <= t <= to}, in
     * file order, each read when the stream reaches it (failures as in {@link #stream()}).
     *
     * <pre>{@code
     * long ms2 = file.spectraBetween(300, 360, 2).count();
     * }</pre>
     *
     * @param from the first time, seconds
     * @param to the last time, seconds
     * @param msLevel the MS level, 0 for any
     * @return the spectra
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public Stream<Spectrum> spectraBetween(double from, double to, int msLevel)
        throws MalformedDataException, InterruptedIOException {
        return indicesBetween(from, to, msLevel).mapToObj(this::unchecked);
    }

    /**
     * The precursor spectrum of a fragment spectrum: the one its precursor reference names
     * when that is an earlier spectrum of the file, else, for MS level n &ge; 2, the
     * nearest earlier spectrum of level n - 1.
     *
     * @param index position of the fragment spectrum
     * @return the precursor spectrum, or empty (an MS1 spectrum, an unknown level, nothing earlier)
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public Optional<Spectrum> precursorOf(int index) throws MalformedDataException, InterruptedIOException {
        checkSpectrum(index);
        int p = state.withInterruptible(h -> NativeMsFileTimes.precursorOf(h, index, relay("time index")));
        return p < 0 ? Optional.empty() : Optional.of(spectrum(p));
    }

    /**
     * The spectra whose precursor ({@link #precursorOf(int)}) is the spectrum at index.
     *
     * @param index position of the survey spectrum
     * @return the fragment spectra in file order, read now
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when a spectrum is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public List<Spectrum> fragmentsOf(int index) throws MalformedDataException, InterruptedIOException {
        checkSpectrum(index);
        int[] found = state.withInterruptible(h -> NativeMsFileTimes.fragmentsOf(h, index, relay("time index")));
        List<Spectrum> out = new ArrayList<>(found.length);
        for (int i : found)
            out.add(spectrum(i));
        return Collections.unmodifiableList(out);
    }

    /**
     * Every spectrum in groups: each spectrum without a precursor with every spectrum below
     * it (see {@link SpectrumGroup}), in the file order of the groups' heads; each spectrum
     * is in exactly one group. Spectra are read when the stream reaches their group
     * (failures as in {@link #stream()}).
     *
     * <pre>{@code
     * file.groups().forEach(g -> System.out.println(g.survey().index() + ": " + g.fragments().size() + " fragments"));
     * }</pre>
     *
     * @return the groups
     * @throws MalformedDataException when a header is damaged
     * @throws InterruptedIOException when the thread is interrupted while the time index is built
     * @throws IllegalStateException when the file is closed
     */
    public Stream<SpectrumGroup> groups() throws MalformedDataException, InterruptedIOException {
        int[] flat = state.withInterruptible(h -> NativeMsFileTimes.groups(h, relay("time index")));
        List<int[]> groups = new ArrayList<>();
        for (int k = 0; k < flat.length; k += 2 + flat[k + 1])
            groups.add(java.util.Arrays.copyOfRange(flat, k, k + 2 + flat[k + 1]));
        return groups.stream().map(g -> {
            List<Spectrum> fragments = new ArrayList<>(g[1]);
            for (int k = 2; k < g.length; ++k)
                fragments.add(unchecked(g[k]));
            return new SpectrumGroup(unchecked(g[0]), fragments);
        });
    }

    /**
     * Extracts the ion chromatograms of many targets at once over the MS1 spectra; see
     * {@link #xic(double[], Tolerance, double, double, XicMode, int)}.
     *
     * <pre>{@code
     * Xic xic = file.xic(new double[] {445.12, 519.14}, Tolerance.ppm(10), 0, Double.POSITIVE_INFINITY, XicMode.SUM);
     * double[] t = xic.times(), first = xic.intensities(0);
     * }</pre>
     *
     * @param mz the targets' m/z values, finite
     * @param tolerance the half width of each target's window
     * @param fromSeconds the first time
     * @param toSeconds the last time
     * @param mode sum or largest intensity in each window
     * @return the chromatograms, one per target in the order given
     * @throws IllegalArgumentException when a target is not finite
     * @throws MalformedDataException when a spectrum read is damaged
     * @throws InterruptedIOException when the thread is interrupted
     * @throws IllegalStateException when the file is closed
     */
    public Xic xic(double[] mz, Tolerance tolerance, double fromSeconds, double toSeconds, XicMode mode)
        throws MalformedDataException, InterruptedIOException {
        return xic(mz, tolerance, fromSeconds, toSeconds, mode, 1);
    }

    /**
     * Extracts the ion chromatograms of many targets at once, in one pass over the spectra
     * of an MS level whose time lies in [fromSeconds, toSeconds] (spectra without a time,
     * and those whose MS level the file does not give, left out): per spectrum, per
     * target, the peaks whose m/z lies within the tolerance of the target (bounds
     * included) give their sum or their largest intensity, 0 without peaks. Only those
     * spectra are read, on every core; a thousand targets cost little more than one. The
     * options' {@link ProgressListener} is told the work "time index" while the time
     * index is built (the first time), then "ion chromatograms" (spectra read of those to
     * read, once more at the end). Interrupting the thread ends the work.
     *
     * <pre>{@code
     * Xic ms2 = file.xic(new double[] {175.119}, Tolerance.da(0.01), 0, 3600, XicMode.MAX, 2);
     * }</pre>
     *
     * @param mz the targets' m/z values, finite
     * @param tolerance the half width of each target's window
     * @param fromSeconds the first time
     * @param toSeconds the last time
     * @param mode sum or largest intensity in each window
     * @param msLevel the MS level of the spectra read, 1 or more
     * @return the chromatograms, one per target in the order given
     * @throws IllegalArgumentException when a target is not finite, or msLevel is below 1
     * @throws MalformedDataException when a spectrum read is damaged
     * @throws InterruptedIOException when the thread is interrupted
     * @throws IllegalStateException when the file is closed
     */
    public Xic xic(double[] mz, Tolerance tolerance, double fromSeconds, double toSeconds, XicMode mode, int msLevel)
        throws MalformedDataException, InterruptedIOException {
        double[] targets = mz.clone();
        for (double m : targets)
            if (!Double.isFinite(m))
                throw new IllegalArgumentException("target m/z must be finite: " + m);
        java.util.Objects.requireNonNull(tolerance, "tolerance");
        java.util.Objects.requireNonNull(mode, "mode");
        if (msLevel < 1)
            throw new IllegalArgumentException("msLevel must be 1 or more: " + msLevel);
        Object[] parts;
        try {
            parts = state.withInterruptible(h -> NativeMsFileTimes.xic(h, targets, tolerance.value(), tolerance.isPpm(),
                fromSeconds, toSeconds, mode == XicMode.MAX, msLevel, relay("time index"), relay("ion chromatograms")));
        } catch (MalformedDataException e) {
            throw new MalformedDataException(path.toFile().getPath() + ": " + e.getMessage(), e);
        }
        return new Xic(targets, (int[]) parts[0], (double[]) parts[1], (double[][]) parts[2]);
    }

    // ---- imaging runs (imzML) ----

    /**
     * The pixel of a spectrum of an imaging run, as its scan states it (1-based).
     *
     * @param index position of the spectrum
     * @return {x, y, z} (z 0 when not stated), empty when the spectrum states no pixel
     * @throws IndexOutOfBoundsException when index is not below {@link #spectrumCount()}
     * @throws MalformedDataException when the spectrum is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Optional<long[]> pixel(int index) throws MalformedDataException {
        checkSpectrum(index);
        return Optional.ofNullable(state.with(h -> NativeMsFileTimes.pixel(h, index)));
    }

    /**
     * The image of an imaging run: pixel counts, pixel size, scan pattern and storage mode.
     *
     * @return what the file states (zeros and empty texts for a file that is no imaging run)
     * @throws MalformedDataException when the document cannot be read
     * @throws IllegalStateException when the file is closed
     */
    public ImageInfo imageInfo() throws MalformedDataException {
        Object[] parts = state.with(NativeMsFileTimes::imageGeometry);
        return new ImageInfo((double[]) parts[0], (String) parts[1], (String[]) parts[2]);
    }

    /**
     * Ion images of an imaging run: for each target, the intensity in its window (sum or
     * largest) at every pixel, in one pass over the spectra. The progress listener is told
     * "ion images" (spectra read). Pixels without a spectrum are NaN.
     *
     * <pre>{@code
     * double[][][] images = file.ionImage(new double[] {885.55}, Tolerance.ppm(5), XicMode.SUM);
     * double atX3Y2 = images[0][1][2];  // [target][y - 1][x - 1]
     * }</pre>
     *
     * @param mz the targets' m/z values, finite
     * @param tolerance the half width of each target's window
     * @param mode sum or largest intensity in each window
     * @return per target a double[height][width]
     * @throws IllegalArgumentException when a target is not finite
     * @throws MalformedDataException when a spectrum read is damaged
     * @throws InterruptedIOException when the thread is interrupted
     * @throws IllegalStateException when the file is closed
     */
    public double[][][] ionImage(double[] mz, Tolerance tolerance, XicMode mode)
        throws MalformedDataException, InterruptedIOException {
        double[] targets = mz.clone();
        for (double m : targets)
            if (!Double.isFinite(m))
                throw new IllegalArgumentException("target m/z must be finite: " + m);
        java.util.Objects.requireNonNull(tolerance, "tolerance");
        java.util.Objects.requireNonNull(mode, "mode");
        try {
            return state.withInterruptible(h -> NativeMsFileTimes.ionImage(h, targets, tolerance.value(),
                tolerance.isPpm(), mode == XicMode.MAX, relay("ion images")));
        } catch (MalformedDataException e) {
            throw new MalformedDataException(path.toFile().getPath() + ": " + e.getMessage(), e);
        }
    }

    /**
     * Whether {@link #close()} has been called (its wait may still go on).
     *
     * @return true once closed
     */
    public boolean isClosed() {
        return state.isClosed();
    }

    /**
     * Closes the file once the calls in progress have ended; later calls do nothing. Calls
     * made after the close has begun throw {@link IllegalStateException}. When the thread
     * is interrupted while it waits, the close returns at once (the thread's interrupt
     * status stays set) and the file is closed by the last call in progress to end.
     *
     * @throws IllegalStateException when called from inside a call on this file in the
     *     same thread (from a {@link ProgressListener}): the file stays open, since that
     *     close would wait for its own call
     */
    @Override
    public void close() {
        if (state.inCall())
            throw new IllegalStateException("close() was called from inside a call on the same file (from a progress "
                + "listener): the file stays open; close it once that call has returned");
        cleanable.clean();
    }

    @Override
    public String toString() {
        int spectra = spectrumCount;
        int chromatograms = chromatogramCount;
        return "MsFile " + path + " (" + (spectra < 0 ? "?" : Integer.toString(spectra)) + " spectra, "
            + (chromatograms < 0 ? "?" : Integer.toString(chromatograms)) + " chromatograms)";
    }

    /** The library's message, after the file's name unless it names the file already. */
    private static String withName(String name, Exception e) {
        String message = e.getMessage();
        return message != null && message.contains(name) ? message : name + ": " + message;
    }

    private Spectrum unchecked(int index) {
        return unchecked(this::spectrum, index);
    }

    /** Something read about the element at a position. */
    @FunctionalInterface
    private interface Reading<T> {
        T at(int index) throws MalformedDataException;
    }

    /** What reading gives at index, its failure as the UncheckedIOException of the streams. */
    private static <T> T unchecked(Reading<T> reading, int index) {
        try {
            return reading.at(index);
        } catch (MalformedDataException e) {
            throw new UncheckedIOException(e.getMessage(), e);
        }
    }

    /** Native id of a spectrum for naming it in a failure; null when it cannot be had. */
    private static String spectrumId(long handle, int index) {
        try {
            return NativeMsFile.spectrumId(handle, index);
        } catch (MsFileException | RuntimeException e) {
            return null;  // the failure is named by position alone
        }
    }

    /**
     * The failure e of the element at index, with a message naming this file and the
     * element (and its id, when known) before the library's message.
     */
    private MalformedDataException located(MsFileException e, String what, int index, String id) {
        StringBuilder where = new StringBuilder(path.toFile().getPath()).append(": ").append(what).append(' ').append(index);
        if (id != null && !id.isEmpty())
            where.append(" (id ").append(quoted(id)).append(')');
        // Some messages end with the file's line break; the located one stays on one line.
        return new MalformedDataException(where.append(": ").append(String.valueOf(e.getMessage()).stripTrailing()).toString(), e);
    }

    /** text in double quotes, with quotes, backslashes and control characters escaped. */
    static String quoted(String text) {
        StringBuilder out = new StringBuilder(text.length() + 2).append('"');
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\')
                out.append('\\').append(c);
            else if (c < 0x20 || c == 0x7f)
                out.append(String.format("\\u%04x", (int) c));
            else
                out.append(c);
        }
        return out.append('"').toString();
    }

    private static void checkIndex(int index, int count, String what) {
        if (index < 0 || index >= count)
            throw new IndexOutOfBoundsException(what + " index " + index + " is out of range; the file has " + count);
    }

    /** A native call with this file's open handle, for the writer. */
    @FunctionalInterface
    interface HandleUse<T> {
        T with(long handle) throws MsFileException;
    }

    /** What use gives with the native handle, open meanwhile (as other calls, under the read lock). */
    <T> T useHandle(HandleUse<T> use) throws MsFileException {
        state.lock.readLock().lock();
        try {
            if (state.handle == 0)
                throw new IllegalStateException("MsFile is closed");
            return use.with(state.handle);
        } finally {
            state.lock.readLock().unlock();
        }
    }
}
