package orvant.kavro;

/**
 * The native whole-file check behind {@link MsFile#check(java.nio.file.Path)}. check()
 * returns {format, long[]{gzip, omitted problems}, String[]{code, message,
 * spectrum id per problem}, long[]{severity, spectrum index, offset per problem},
 * String[] names of what was checked, long[] their counts}.
 */
final class NativeFileCheck {
    static {
        NativeLibrary.load();
    }

    private NativeFileCheck() {
    }

    /** relay may be null; an interrupt seen through it raises InterruptedIOException. */
    static native Object[] check(String path, ProgressRelay relay) throws java.io.InterruptedIOException;
}
