package orvant.kavro;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;

/**
 * Reads fuzzer inputs of the open_file target through both APIs of the library the jar
 * carries, as the damaged-file sweep reads its forms: the first byte of an input names
 * the format (low two bits) and asks for gzip (bit 2), the rest is the file. Each input's
 * name is printed before it is read, so a read that ends the VM names its input.
 *   java -cp kavro-vask-tests.jar:kavro-vask.jar:junit-platform-console-standalone.jar \
 *       orvant.kavro.ReplayFiles DIR_OR_FILE...
 * Exit status 0 when every read ended in values or the API's exception, 1 otherwise.
 */
public final class ReplayFiles {
    private static final String[] NAMES = {"input.mzML", "input.mzXML", "input.mgf", "input.xml"};

    private ReplayFiles() {
    }

    public static void main(String[] args) throws IOException {
        List<Path> inputs = new ArrayList<>();
        for (String a : args) {
            Path p = Path.of(a);
            if (Files.isDirectory(p))
                try (Stream<Path> s = Files.list(p)) {
                    s.filter(Files::isRegularFile).sorted().forEach(inputs::add);
                }
            else
                inputs.add(p);
        }
        Path dir = Files.createTempDirectory("kavro-replay-");
        int failed = 0;
        try {
            for (Path input : inputs) {
                byte[] data = Files.readAllBytes(input);
                if (data.length == 0)
                    continue;
                byte[] content = Arrays.copyOfRange(data, 1, data.length);
                boolean gz = (data[0] & 4) != 0;
                Path file = dir.resolve(NAMES[data[0] & 3] + (gz ? ".gz" : ""));
                Files.write(file, gz ? DamagedFilesSweepTest.gzip(content) : content);
                System.out.println("replay " + input);
                System.out.flush();
                try {
                    DamagedFilesSweepTest.readMsFile(file, "replay");
                    DamagedFilesSweepTest.readAdapter(file, "replay");
                } catch (AssertionError e) {
                    ++failed;
                    System.out.println("FAILED " + input + ": " + e);
                } finally {
                    Files.deleteIfExists(file);
                }
            }
        } finally {
            Files.deleteIfExists(dir);
        }
        System.out.println("replayed " + inputs.size() + " inputs through the jar, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
