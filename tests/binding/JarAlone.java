// Run as a single source file with kavro-vask.jar alone on the class path, no library
// property and no library path: the jar must load its own copy of libtarnwell. Also run
// with the jar as module orvant.kavro on the module path.
//   java -cp kavro-vask.jar JarAlone.java FILE EXPECTED_SPECTRA
//   java --module-path kavro-vask.jar --add-modules orvant.kavro JarAlone.java FILE EXPECTED_SPECTRA
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.jar.Attributes;
import java.util.jar.Manifest;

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
                               + MsFile.version() + ", jar " + jarVersion() + ", module " + MsFile.class.getModule().getName());
        }
    }

    /** The jar's manifest version; on the module path, where packages lack it, from the module's manifest. */
    static String jarVersion() throws IOException {
        Module module = MsFile.class.getModule();
        if (!module.isNamed())
            return MsFile.class.getPackage().getImplementationVersion();
        try (InputStream in = module.getResourceAsStream("META-INF/MANIFEST.MF")) {
            return new Manifest(in).getMainAttributes().getValue(Attributes.Name.IMPLEMENTATION_VERSION);
        }
    }
}
