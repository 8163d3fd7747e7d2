package orvant.kavro;

import java.io.IOException;

/**
 * A data file could not be read. The subclasses say why: {@link MsFileNotFoundException},
 * {@link FileNotReadableException}, {@link UnsupportedFormatException} and
 * {@link MalformedDataException}.
 */
public abstract class MsFileException extends IOException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong, naming the file where it is known
     */
    protected MsFileException(String message) {
        super(message);
    }
}
