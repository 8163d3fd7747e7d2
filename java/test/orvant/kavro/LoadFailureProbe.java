package orvant.kavro;

import java.util.concurrent.Callable;

import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

/**
 * Run by NativeLibraryTest in a VM of its own whose library cannot load: tries each way
 * into the library twice and prints one line per attempt, "what: error: message | cause:
 * error: message".
 */
public final class LoadFailureProbe {
    private LoadFailureProbe() {
    }

    public static void main(String[] args) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            report("open", () -> MsFile.open(args[0]));
            report("version", MsFile::version);
            report("adapter", () -> new kavro_VaskAdapter(args[0]));
            report("vector", vectord::new);
        }
    }

    private static void report(String what, Callable<?> attempt) {
        try {
            attempt.call();
            System.out.println(what + ": loaded");
        } catch (Throwable e) {
            Throwable cause = e.getCause();
            System.out.println(what + ": " + e.getClass().getName() + ": " + e.getMessage() + " | cause: "
                + (cause == null ? "-" : cause.getClass().getName() + ": " + cause.getMessage()));
        }
    }
}
