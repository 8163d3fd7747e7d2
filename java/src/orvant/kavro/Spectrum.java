package orvant.kavro;

import java.util.List;
import java.util.Optional;
import java.util.OptionalDouble;
import java.util.OptionalInt;

/**
 * One spectrum of a {@link MsFile}: what its header says, with its peaks read from the
 * file on request. The values never change; values the file does not give are empty.
 *
 * <p>While a caller takes the peaks of the spectra it reads ({@code for (Spectrum s :
 * file.spectra()) s.peaks()}), the file reads each next spectrum with its peaks in one
 * pass; they wait on the spectrum for the first of {@link #peaks()}, {@link #mz()} and
 * {@link #intensity()} to ask for them, which gets the same values as a read then.
 *
 * <p>Total ion current and base peak are the file's values when it gives them, else
 * computed from the peaks; {@link #totalIonCurrentFromFile()} and
 * {@link #basePeakFromFile()} say which.
 */
public final class Spectrum {
    private final MsFile file;
    private final int index;
    private final double[] n;
    private final String nativeId;
    private final String precursorNativeId;
    private final String activation;
    private final String title;
    private HeaderParts precursorParts;  // read into precursors by the first precursors(), then null
    private List<Precursor> precursors;
    // Peaks read and not yet handed out: those read with the header (the file reads so
    // while its caller takes the peaks of the spectra it reads), or those a read for mz()
    // or intensity() gave, whose other array waits here for its getter. Each array is
    // handed out once, so that the header and both getters read the spectrum once.
    private Peaks pending;
    private boolean mzTaken;
    private boolean intensityTaken;

    /**
     * parts: {text, shape, numbers} as HeaderParts reads them: the texts {id, precursor id,
     * activation, title}, then the precursors as Precursor.listOf reads them.
     */
    Spectrum(MsFile file, int index, double[] numbers, Object[] parts) {
        this(file, index, numbers, parts, null);
    }

    /** The same with the peaks read with the header, handed out by the first getter; null for none. */
    Spectrum(MsFile file, int index, double[] numbers, Object[] parts, Peaks peaks) {
        HeaderParts texts = new HeaderParts(parts);
        this.file = file;
        this.index = index;
        this.n = numbers;
        this.nativeId = texts.text();
        this.precursorNativeId = texts.text();
        this.activation = texts.text();
        this.title = texts.text();
        this.precursorParts = texts;
        this.pending = peaks;
    }

    /** The file the spectrum was read from. */
    MsFile file() {
        return file;
    }

    /**
     * Position in the file's spectrum list.
     *
     * @return the index, from 0
     */
    public int index() {
        return index;
    }

    /**
     * The spectrum's id as the file writes it, for instance "scan=17" or "index=4".
     *
     * @return the native id
     */
    public String nativeId() {
        return nativeId;
    }

    /**
     * The scan number held in the native id ("scan=17" gives 17, whatever id format the
     * file declares). In an MGF file, whose ids "index=N" number the spectra from 0, the
     * first number of the spectrum's SCANS line ("SCANS=1200-1205" gives 1200), else N.
     * Where the id holds no number, the position + 1, as the scan-reader adapter numbers
     * such spectra.
     *
     * @return the scan number
     */
    public int scanNumber() {
        return (int) n[NativeMsFile.SCAN_NUMBER];
    }

    /**
     * The MS level: 1 for survey scans, 2 and up for fragment spectra.
     *
     * @return the level, or empty when the file does not say
     */
    public OptionalInt msLevel() {
        int level = (int) n[NativeMsFile.MS_LEVEL];
        return level == 0 ? OptionalInt.empty() : OptionalInt.of(level);
    }

    /**
     * The scan start time in seconds (minutes and hours in the file are converted).
     *
     * @return the time, or empty when the file gives none
     */
    public OptionalDouble retentionTime() {
        return optional(n[NativeMsFile.RETENTION_TIME]);
    }

    /**
     * The scan polarity.
     *
     * @return the polarity, {@link Polarity#UNKNOWN} when the file does not say
     */
    public Polarity polarity() {
        double p = n[NativeMsFile.POLARITY];
        return p > 0 ? Polarity.POSITIVE : p < 0 ? Polarity.NEGATIVE : Polarity.UNKNOWN;
    }

    /**
     * Whether the peaks are centroided (true) or a profile (false).
     *
     * @return the flag, or empty when the file does not say
     */
    public Optional<Boolean> centroid() {
        double c = n[NativeMsFile.CENTROID];
        return c < 0 ? Optional.empty() : Optional.of(c > 0);
    }

    /**
     * Number of peaks the spectrum declares.
     *
     * @return the length of {@link #mz()} for a sound file
     */
    public int peakCount() {
        return (int) n[NativeMsFile.PEAK_COUNT];
    }

    /**
     * The total ion current: the file's value, else the sum of the intensities.
     *
     * @return the total ion current, or empty when the file gives none and its peaks
     *     cannot be decoded
     */
    public OptionalDouble totalIonCurrent() {
        return optional(n[NativeMsFile.TIC]);
    }

    /**
     * Whether {@link #totalIonCurrent()} is the file's value rather than computed.
     *
     * @return true when the file gives it; never for MGF and BTDX files, which hold none
     */
    public boolean totalIonCurrentFromFile() {
        return n[NativeMsFile.TIC_FROM_FILE] != 0;
    }

    /**
     * The base peak's m/z: the file's value, else that of the most intense peak.
     *
     * @return the m/z, or empty when the file gives none and the spectrum has no peaks
     *     (or peaks that cannot be decoded)
     */
    public OptionalDouble basePeakMz() {
        return optional(n[NativeMsFile.BASE_PEAK_MZ]);
    }

    /**
     * The base peak's intensity: the file's value, else the highest intensity.
     *
     * @return the intensity, or empty when the file gives none and the spectrum has no
     *     peaks (or peaks that cannot be decoded)
     */
    public OptionalDouble basePeakIntensity() {
        return optional(n[NativeMsFile.BASE_PEAK_INTENSITY]);
    }

    /**
     * Whether the base peak is the file's value rather than computed.
     *
     * @return true when the file gives both its m/z and its intensity; never for MGF and
     *     BTDX files, which hold none
     */
    public boolean basePeakFromFile() {
        return n[NativeMsFile.BASE_PEAK_FROM_FILE] != 0;
    }

    /**
     * The m/z of the first selected precursor ion (MGF: PEPMASS).
     *
     * @return the m/z, or empty for a spectrum without precursor
     */
    public OptionalDouble precursorMz() {
        return optional(n[NativeMsFile.PRECURSOR_MZ]);
    }

    /**
     * The charge state of the first selected precursor ion (MGF: CHARGE).
     *
     * @return the charge (0 when the file states 0), or empty when the file does not give it
     */
    public OptionalInt precursorCharge() {
        double z = n[NativeMsFile.PRECURSOR_CHARGE];
        return Double.isNaN(z) ? OptionalInt.empty() : OptionalInt.of((int) z);
    }

    /**
     * The intensity of the first selected precursor ion.
     *
     * @return the intensity, or empty when the file does not give it
     */
    public OptionalDouble precursorIntensity() {
        return optional(n[NativeMsFile.PRECURSOR_INTENSITY]);
    }

    /**
     * The native id of the spectrum the first precursor was selected from.
     *
     * @return the id, or empty when the file does not name one
     */
    public Optional<String> precursorNativeId() {
        return Instrument.text(precursorNativeId);
    }

    /**
     * The precursor's isolation window.
     *
     * @return the window, or empty when the file gives no part of it
     */
    public Optional<IsolationWindow> isolationWindow() {
        double t = n[NativeMsFile.ISOLATION_TARGET];
        double lo = n[NativeMsFile.ISOLATION_LOWER];
        double hi = n[NativeMsFile.ISOLATION_UPPER];
        if (Double.isNaN(t) && Double.isNaN(lo) && Double.isNaN(hi))
            return Optional.empty();
        return Optional.of(new IsolationWindow(t, lo, hi));
    }

    /**
     * The dissociation methods of the precursor's activation, for instance
     * "collision-induced dissociation".
     *
     * @return the method names joined by ", ", or empty when the file names none
     */
    public Optional<String> activation() {
        return Instrument.text(activation);
    }

    /**
     * The collision energy of the precursor's activation.
     *
     * @return the energy (usually in electronvolts), or empty when the file gives none
     */
    public OptionalDouble collisionEnergy() {
        return optional(n[NativeMsFile.COLLISION_ENERGY]);
    }

    /**
     * Every precursor of the spectrum, each with all its selected ions (m/z, charge,
     * intensity and every parameter they state). {@link #precursorMz()} and the other
     * precursor accessors give the first precursor and its first selected ion.
     *
     * <pre>{@code
     * for (Precursor p : spectrum.precursors())
     *     for (SelectedIon ion : p.selectedIons())
     *         System.out.println(ion.mz() + " " + ion.charge());
     * }</pre>
     *
     * @return the precursors in file order; empty for a spectrum without one
     */
    public synchronized List<Precursor> precursors() {
        if (precursors == null) {
            precursors = Precursor.listOf(precursorParts);
            precursorParts = null;
        }
        return precursors;
    }

    /**
     * The spectrum's ion mobility: a drift time, an inverse reduced mobility or a FAIMS
     * compensation voltage, written on the spectrum or on its scan.
     *
     * @return the value and its kind, or empty when the file gives none
     */
    public Optional<IonMobility> ionMobility() {
        IonMobility.Kind kind = IonMobility.Kind.ofCode(n[NativeMsFile.ION_MOBILITY_KIND]);
        return kind == null ? Optional.empty() : Optional.of(new IonMobility(n[NativeMsFile.ION_MOBILITY], kind));
    }

    /**
     * The spectrum's title (MGF: TITLE).
     *
     * @return the title, or empty when it has none
     */
    public Optional<String> title() {
        return Instrument.text(title);
    }

    /**
     * Byte offset of the spectrum in its file.
     *
     * @return the offset, or -1 when unknown
     */
    public long filePosition() {
        return (long) n[NativeMsFile.FILE_POSITION];
    }

    /**
     * Reads the m/z values of the peaks from the file.
     *
     * @return a new array
     * @throws MalformedDataException when the peak data is damaged
     * @throws IllegalStateException when the file is closed
     */
    public synchronized double[] mz() throws MalformedDataException {
        file.peaksAsked();
        if (pending == null || mzTaken)
            readPending();
        else if (!intensityTaken)
            file.checkOpen();  // peaks read with the header are handed out as a read would be
        mzTaken = true;
        double[] mz = pending.mz();
        dropTaken();
        return mz;
    }

    /**
     * Reads the intensities of the peaks from the file.
     *
     * @return a new array
     * @throws MalformedDataException when the peak data is damaged
     * @throws IllegalStateException when the file is closed
     */
    public synchronized double[] intensity() throws MalformedDataException {
        file.peaksAsked();
        if (pending == null || intensityTaken)
            readPending();
        else if (!mzTaken)
            file.checkOpen();
        intensityTaken = true;
        double[] intensity = pending.intensity();
        dropTaken();
        return intensity;
    }

    /**
     * Reads m/z values and intensities from the file at once.
     *
     * @return the peaks
     * @throws MalformedDataException when the peak data is damaged
     * @throws IllegalStateException when the file is closed
     */
    public Peaks peaks() throws MalformedDataException {
        file.peaksAsked();
        synchronized (this) {
            if (pending != null && !mzTaken && !intensityTaken) {
                file.checkOpen();
                Peaks p = pending;
                pending = null;
                return p;
            }
        }
        return file.peaks(index);
    }

    /** Reads the peaks into pending, none of them handed out yet. */
    private void readPending() throws MalformedDataException {
        Peaks p = file.peaks(index);
        pending = p;
        mzTaken = false;
        intensityTaken = false;
    }

    /** Lets go of pending once both arrays are handed out. */
    private void dropTaken() {
        if (mzTaken && intensityTaken) {
            pending = null;
            mzTaken = false;
            intensityTaken = false;
        }
    }

    @Override
    public String toString() {
        return "Spectrum " + index + " " + nativeId + " (MS" + (int) n[NativeMsFile.MS_LEVEL] + ", "
            + peakCount() + " peaks)";
    }

    private static OptionalDouble optional(double v) {
        return Double.isNaN(v) ? OptionalDouble.empty() : OptionalDouble.of(v);
    }
}
