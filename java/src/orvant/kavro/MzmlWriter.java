package orvant.kavro;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.UncheckedIOException;
import java.lang.ref.Cleaner;
import java.nio.file.FileSystems;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.function.Predicate;

/**
 * Writes indexed mzML 1.1.0: spectra read from any file, as they are or with new arrays
 * (every term the file states kept), and spectra made from arrays
 * ({@link NewSpectrum}), then chromatograms, then the index and checksum. The file is
 * written under a temporary name beside its path and put in place by {@link #finish()};
 * a writer closed before, or failing, leaves nothing under the path (an existing file
 * there is as it was).
 *
 * <pre>{@code
 * try (MsFile in = MsFile.open(Path.of("run.mzML"));
 *      MzmlWriter out = MzmlWriter.create(Path.of("recalibrated.mzML"), WriteOptions.defaults(), in)) {
 *     for (Spectrum s : in.spectra())
 *         out.write(s, recalibrate(s.mz()), s.intensity());
 *     out.writeChromatograms(in);
 *     out.finish();
 * }
 * }</pre>
 *
 * <p>Java arrays are copied once when written. Calls are taken one at a time.
 */
public final class MzmlWriter implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    /** The native writer, apart from the MzmlWriter so that the cleaner can free it. */
    private static final class State implements Runnable {
        private long handle;

        State(long handle) {
            this.handle = handle;
        }

        @Override
        public synchronized void run() {
            long h = handle;
            handle = 0;
            if (h != 0)
                NativeMzmlWriter.free(h);
        }
    }

    private final Path path;
    private final State state;
    private final Cleaner.Cleanable cleanable;
    private boolean finished;

    private MzmlWriter(Path path, long handle) {
        this.path = path;
        this.state = new State(handle);
        this.cleanable = CLEANER.register(this, state);
    }

    private static String nameOf(Path path) {
        Objects.requireNonNull(path, "path");
        if (path.getFileSystem() != FileSystems.getDefault())
            throw new UnsupportedOperationException(path.toUri() + ": only files of the default file system can be written");
        return path.toFile().getPath();
    }

    /**
     * A writer of a document of its own (no header taken from a file).
     *
     * @param output the file to write
     * @param options how
     * @return the writer
     * @throws WriteFailedException when the output cannot be made there, or exists and may not be replaced
     * @throws MsFileException for other failures
     */
    public static MzmlWriter create(Path output, WriteOptions options) throws MsFileException {
        NativeLibrary.load();
        return new MzmlWriter(output, NativeMzmlWriter.create(nameOf(output), options.arguments().toArray(new String[0]),
                                                              0, null));
    }

    /**
     * A writer of a document with the header of headerOf (its file description with an
     * entry for its file, software, instruments, data processing, run), kavro's software
     * and conversion step added.
     *
     * @param output the file to write
     * @param options how
     * @param headerOf the open file whose header the document takes
     * @return the writer
     * @throws WriteFailedException when the output cannot be made there, may not be replaced, or is headerOf's file
     * @throws MsFileException for other failures
     */
    public static MzmlWriter create(Path output, WriteOptions options, MsFile headerOf) throws MsFileException {
        NativeLibrary.load();
        String name = nameOf(output);
        String[] arguments = options.arguments().toArray(new String[0]);
        long handle = headerOf.useHandle(h -> {
            checkNotInput(output, headerOf.path());
            return NativeMzmlWriter.create(name, arguments, h, headerOf.path().toFile().getPath());
        });
        return new MzmlWriter(output, handle);
    }

    private static void checkNotInput(Path output, Path input) throws WriteFailedException {
        try {
            if (java.nio.file.Files.exists(output) && java.nio.file.Files.isSameFile(output, input))
                throw new WriteFailedException("Cannot write " + output + ": it is the input file " + input);
        } catch (IOException e) {
            throw new WriteFailedException("Cannot write " + output + ": " + e.getMessage());
        }
    }

    private long handle() {
        if (state.handle == 0)
            throw new IllegalStateException("MzmlWriter is closed");
        return state.handle;
    }

    /**
     * Writes a spectrum as its file holds it, every term and array.
     *
     * @param spectrum a spectrum of an open file
     * @throws MsFileException when it cannot be read or written
     */
    public synchronized void write(Spectrum spectrum) throws MsFileException {
        write(spectrum, null, null);
    }

    /**
     * Writes a spectrum with new peaks: every term, scan, precursor and product its file
     * states, its m/z and intensity arrays replaced (null keeps the file's), its other
     * arrays kept when they still have a value per peak, its total ion current, base
     * peak and observed m/z range made those of the new peaks.
     *
     * @param spectrum a spectrum of an open file
     * @param mz the new m/z values, or null
     * @param intensity the new intensities, or null
     * @throws IllegalArgumentException when both are given with different lengths
     * @throws MsFileException when it cannot be read or written
     */
    public synchronized void write(Spectrum spectrum, double[] mz, double[] intensity) throws MsFileException {
        long w = handle();
        spectrum.file().useHandle(h -> {
            NativeMzmlWriter.writeFrom(w, h, spectrum.index(), mz, intensity);
            return null;
        });
    }

    /**
     * Writes a spectrum made from arrays and fields.
     *
     * @param spectrum the spectrum
     * @throws IllegalArgumentException for a term the vocabulary does not know
     * @throws MsFileException when it cannot be written
     */
    public synchronized void write(NewSpectrum spectrum) throws MsFileException {
        NativeMzmlWriter.writeNew(handle(), spectrum.id, spectrum.msLevel, spectrum.retentionTime, spectrum.precursorMz,
                                  spectrum.precursorCharge, spectrum.polarity, spectrum.centroid,
                                  spectrum.terms.toArray(new String[0]), spectrum.mz, spectrum.intensity);
    }

    /**
     * Writes every chromatogram of a file, after the spectra (no spectrum may follow).
     *
     * @param file the file
     * @throws MsFileException when they cannot be read or written
     */
    public synchronized void writeChromatograms(MsFile file) throws MsFileException {
        long w = handle();
        file.useHandle(h -> {
            NativeMzmlWriter.writeChromatograms(w, h);
            return null;
        });
    }

    /**
     * Writes the index and checksum and puts the file in place under its path.
     *
     * @throws WriteFailedException when the file cannot be completed or put in place
     * @throws MsFileException for other failures
     */
    public synchronized void finish() throws MsFileException {
        NativeMzmlWriter.finish(handle());
        finished = true;
        cleanable.clean();
    }

    /**
     * The path written.
     *
     * @return the path
     */
    public Path path() {
        return path;
    }

    /** Frees the writer; without {@link #finish()} its file is discarded. Idempotent. */
    @Override
    public synchronized void close() {
        cleanable.clean();
    }

    /**
     * Whether {@link #finish()} put the file in place.
     *
     * @return true once finished
     */
    public synchronized boolean isFinished() {
        return finished;
    }

    /** The test a filter predicate makes, by position, asked by the library. */
    private static final class FilterBridge {
        private final MsFile file;
        private final Predicate<Spectrum> keep;

        FilterBridge(MsFile file, Predicate<Spectrum> keep) {
            this.file = file;
            this.keep = keep;
        }

        @SuppressWarnings("unused")  // called by the library
        boolean test(int index) {
            try {
                return keep.test(file.spectrum(index));
            } catch (MsFileException e) {
                throw new UncheckedIOException(e);
            }
        }
    }

    /**
     * Converts a file of any format kavro reads to indexed mzML: every spectrum that passes
     * the options' filters, with every term it holds, every chromatogram, the header with an
     * entry for the input (format, native id format, SHA-1) and kavro's conversion step
     * naming each filter. Runs in the calling thread (and a second one from the library's
     * budget); interrupting it ends the conversion.
     *
     * @param input the file to read
     * @param output the file to write; refused when it is the input
     * @param options how and what
     * @return what was written
     * @throws WriteFailedException when the output cannot be written, exists, or is the input
     * @throws MsFileException when the input cannot be read (the spectrum at fault named)
     * @throws InterruptedIOException when the thread is interrupted
     */
    public static ConvertResult convert(Path input, Path output, ConvertOptions options)
        throws MsFileException, InterruptedIOException {
        List<String> args = new ArrayList<>(List.of(nameOf(input), nameOf(output)));
        args.addAll(options.arguments());
        NativeLibrary.load();
        ProgressRelay relay = new ProgressRelay(options.progress(), "conversion");
        if (options.predicate() == null)
            return resultOf(NativeMzmlWriter.convert(args.toArray(new String[0]), null, relay));
        try (MsFile file = MsFile.open(input)) {
            return resultOf(NativeMzmlWriter.convert(args.toArray(new String[0]),
                                                     new FilterBridge(file, options.predicate()), relay));
        }
    }

    private static ConvertResult resultOf(long[] counts) {
        return new ConvertResult(counts[0], counts[1], counts[2]);
    }

    /**
     * Converts as the command line of {@code java -jar kavro-vask.jar --convert} says
     * (IN OUT and options, see {@link #usage()}).
     *
     * @param args the arguments after --convert
     * @param progress told how the conversion comes on, or null
     * @return what was written
     * @throws IllegalArgumentException for arguments the command does not take
     * @throws MsFileException as {@link #convert(Path, Path, ConvertOptions)}
     * @throws InterruptedIOException when the thread is interrupted
     */
    public static ConvertResult convert(String[] args, ProgressListener progress)
        throws MsFileException, InterruptedIOException {
        NativeLibrary.load();
        return resultOf(NativeMzmlWriter.convert(args.clone(), null, new ProgressRelay(progress, "conversion")));
    }

    /**
     * The arguments of the convert command, for a usage message.
     *
     * @return IN OUT and the options
     */
    public static String usage() {
        NativeLibrary.load();
        return NativeMzmlWriter.usage();
    }
}
