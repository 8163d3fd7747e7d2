package orvant.kavro;

import java.io.IOException;

/**
 * A data file could not be read. The subclasses say why: {@link MsFileNotFoundException},
 * {@link FileNotReadableException}, {@link UnsupportedFormatException} and
 * {@link MalformedDataException}.
 */
public abstract class MsFileException extends IOException {
    private static final long serialVersionUID = 1L;

    /** The library's own message, without the file and place named before it. */
    private final String libraryMessage;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong, naming the file where it is known
     */
    protected MsFileException(String message) {
        super(message);
        this.libraryMessage = message;
    }

    /**
     * Makes an exception that names where a failure reported by cause happened.
     *
     * @param message the place, then the library's message
     * @param cause the failure as the library reported it
     */
    protected MsFileException(String message, MsFileException cause) {
        super(message, cause);
        this.libraryMessage = cause.libraryMessage();
    }

    /**
     * What the library reported, unchanged, without the file, spectrum or chromatogram
     * that {@link #getMessage()} names before it; for instance
     * "[SpectrumList_mzML::spectrum()] ...". The whole message where nothing was added.
     *
     * @return the library's message
     */
    public String libraryMessage() {
        return libraryMessage;
    }
}
