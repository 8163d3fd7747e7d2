// Run as a single source file with kavro-vask.jar alone on the class path, no library
// property and no library path: the jar must load its own copy of libtarnwell.
//   java -cp kavro-vask.jar JarAlone.java FILE EXPECTED_SPECTRA
import java.nio.file.Path;

import orvant.kavro.MsFile;
import orvant.kavro.NativeLibrary;
import orvant.kavro.Spectrum;

public class JarAlone {
    public static void main(String[] args) throws Exception {
        if (System.getProperty(NativeLibrary.LIBRARY_PROPERTY) != null)
            throw new AssertionError("the library property is set");
        try (MsFile file = MsFile.open(Path.of(args[0]))) {
            int expected = Integer.parseInt(args[1]);
            if (file.spectrumCount() != expected)
                throw new AssertionError(file.spectrumCount() + " spectra, expected " + expected);
            double sum = 0;
            for (Spectrum s : file.spectra())
                sum += s.totalIonCurrent().orElse(0);
            System.out.println("read " + file.spectrumCount() + " spectra, TIC sum " + sum + ", library "
                               + MsFile.version() + ", jar " + MsFile.class.getPackage().getImplementationVersion());
        }
    }
}
