package orvant.kavro.vaskdump;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

import javax.xml.parsers.DocumentBuilderFactory;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.w3c.dom.Document;
import org.w3c.dom.Element;

class VaskDumpTest {
    static final Path TESTDATA = Paths.get(System.getProperty("kavro.testdata", "testdata"));
    static final String SAMPLE = TESTDATA.resolve("pyteomics-test.mgf").toString();

    /** Exit status, stdout and stderr of one run. */
    static final class Result {
        int status;
        String out;
        String err;
    }

    static Result run(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        Result r = new Result();
        r.status = VaskDump.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
            new PrintStream(err, true, StandardCharsets.UTF_8), false);
        r.out = out.toString(StandardCharsets.UTF_8);
        r.err = err.toString(StandardCharsets.UTF_8);
        return r;
    }

    @Test
    void printsHeadersAndTheSpectrumTable() {
        Result r = run(SAMPLE);
        assertEquals(0, r.status, r.err);
        String expected = String.join("\n",
            "File  " + SAMPLE,
            "Run           pyteomics-test",
            "Format        Mascot MGF file, ids: multiple peak list nativeID format",
            "Read as       MGF, not indexed, compression: none",
            "Contents      2 spectra, 0 chromatograms",
            "Instrument    (the file names none)",
            "",
            " index    scan  MS      RT(s)   peaks             TIC    base m/z       base int    prec m/z   z",
            "     0       0   2          -       6            578*      1640.1           291*       983.6   2",
            "     1       3   2         25       6           2533*      1673.3          1007*      1084.9   -",
            "* computed from the peaks: the file gives no value",  // MGF gives neither
            "");
        assertEquals(expected, r.out);
        assertEquals("", r.err);
    }

    @Test
    void oneScanWithItsPeaksAndComputedValuesMarked() {
        Result r = run(SAMPLE, "--scan", "3", "--peaks", "2");  // SCANS=3
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.endsWith(String.join("\n",
            "     1       3   2         25       6           2533*      1673.3          1007*      1084.9   -",
            "                               345.1            237",
            "                               370.2            128",
            "* computed from the peaks: the file gives no value",
            "")), r.out);

        r = run(TESTDATA.resolve("MzXMLFile_1.mzXML").toString(), "--scan", "11");
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.endsWith(String.join("\n",
            "     1      11   1        120       3            400*         120           200*           -   -",
            "* computed from the peaks: the file gives no value",
            "")), r.out);
    }

    @Test
    void namesTheCompressionsOfTheArraysListed() {
        Result r = run(TESTDATA.resolve("zstd/FileConverter_29.numpress-zstd.mzML.gz").toString());
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.endsWith("\nCompression   MS-Numpress linear prediction compression followed by zstd compression, "
            + "MS-Numpress short logged float compression followed by zstd compression\n"), r.out);
        r = run(TESTDATA.resolve("LCMS-centroided.mzML").toString());
        assertTrue(r.out.endsWith("\nCompression   no compression\n"), r.out);
    }

    @Test
    void spectrumAndChromatogramAsSvg(@TempDir Path dir) throws Exception {
        Path spectrum = dir.resolve("spectrum.svg");
        Path tic = dir.resolve("tic.svg");
        Result r = run(SAMPLE, "--scan", "0", "--svg", spectrum.toString(), "--tic", tic.toString());
        assertEquals(0, r.status, r.err);

        Document s = parse(spectrum);
        assertEquals("svg", s.getDocumentElement().getTagName());
        String sticks = dataPath(s);
        assertEquals(6, sticks.split("M").length - 1, sticks);  // one stick per peak
        assertTrue(text(s).contains("m/z"));
        assertTrue(text(s).contains("intensity"));
        assertTrue(text(s).contains("scan 0"));

        // Only the spectrum with a retention time is placed on the time axis.
        Document t = parse(tic);
        assertTrue(text(t).contains("retention time (s)"));
        assertTrue(text(t).contains("total ion current"));
        assertEquals(1, dataPath(t).split("M").length - 1);
        assertEquals(1, dataPath(t).split("[ML]").length - 1, dataPath(t));
    }

    // MS1 spectra only, one line per polarity, none at a negative time, and a TIC
    // computed from the peaks where the file gives none (MzXMLFile_1 gives none).
    @Test
    void chromatogramOfMs1PerPolarity(@TempDir Path dir) throws Exception {
        String xml = Files.readString(TESTDATA.resolve("MzXMLFile_1.mzXML"), StandardCharsets.ISO_8859_1);
        xml = xml.replace("num=\"10\" msLevel=\"1\" peaksCount=\"1\" polarity=\"any\" retentionTime=\"PT60S\"",
                          "num=\"10\" msLevel=\"1\" peaksCount=\"1\" polarity=\"+\" retentionTime=\"PT-60S\"")
                 .replace("polarity=\"any\" retentionTime=\"PT120S\"", "polarity=\"-\" retentionTime=\"PT120S\"")
                 .replace("polarity=\"any\" retentionTime=\"PT180S\"", "polarity=\"+\" retentionTime=\"PT180S\"")
                 .replace("polarity=\"any\" retentionTime=\"PT5S\"", "polarity=\"+\" retentionTime=\"PT5S\"");
        Path file = dir.resolve("polarities.mzXML");
        Files.writeString(file, xml, StandardCharsets.ISO_8859_1);
        Path tic = dir.resolve("tic.svg");
        Result r = run(file.toString(), "--tic", tic.toString());
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.endsWith("Wrote the total-ion chromatogram (2 spectra, 2 lines) to " + tic + "\n"), r.out);
        Document t = parse(tic);
        assertTrue(text(t).contains("positive") && text(t).contains("negative"), text(t));
        assertTrue(text(t).contains("(MS1)"));
        // Scan 12 alone is positive (scan 10 has a negative time, scan 13 is MS2) and
        // scan 11 alone negative: one point each, at TIC 900 and 400.
        var paths = t.getElementsByTagName("path");
        assertEquals(3, paths.getLength());  // the axes and two lines
        for (int i = 1; i < 3; ++i)
            assertEquals(1, ((Element) paths.item(i)).getAttribute("d").split("[ML]").length - 1);
    }

    // A profile spectrum of 120,000 points becomes one segment per pixel column.
    @Test
    void bigSpectraAreDrawnPerPixelColumn() throws Exception {
        int n = 120_000;
        double[] mz = new double[n];
        double[] intensity = new double[n];
        for (int i = 0; i < n; ++i) {
            mz[i] = 100 + i * 0.01;
            intensity[i] = i == 60_000 ? 5000 : (i % 7);
        }
        String svg = SvgPlot.sticks("big", "m/z", "intensity", mz, intensity);
        Document d = DocumentBuilderFactory.newInstance().newDocumentBuilder()
            .parse(new java.io.ByteArrayInputStream(svg.getBytes(StandardCharsets.UTF_8)));
        String path = dataPath(d);
        int segments = path.split("M").length - 1;
        assertTrue(segments > 600 && segments <= 800, segments + " segments");  // the plot is 780 pixels wide
        assertTrue(svg.length() < 100_000, svg.length() + " bytes");
        assertTrue(text(d).contains("120000 points"));
        // The tallest peak survives the reduction: some segment reaches the top tick.
        double top = Double.MAX_VALUE;
        for (String part : path.split("M")) {
            if (part.isBlank())
                continue;
            top = Math.min(top, Double.parseDouble(part.trim().split("V")[1].trim()));
        }
        assertEquals(50.0, top, 0.01);  // the plot's top edge: 5000 is the axis maximum
    }

    @Test
    void emptySpectrumSaysSo(@TempDir Path dir) throws Exception {
        Path svg = dir.resolve("empty.svg");
        // compounds.xml: compound 4 (scan 4, no number in its id) has no peak list.
        Result r = run(TESTDATA.resolve("btdx/compounds.xml").toString(), "--scan", "4", "--peaks", "3", "--svg",
                       svg.toString());
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.contains("(no peaks)"), r.out);
        assertTrue(r.out.contains("is empty (no peaks)"), r.out);
        assertTrue(text(parse(svg)).contains("no peaks: the spectrum is empty"));
    }

    static Document parse(Path file) throws Exception {
        return DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(file.toFile());
    }

    static String dataPath(Document d) {
        var paths = d.getElementsByTagName("path");
        return ((Element) paths.item(paths.getLength() - 1)).getAttribute("d");
    }

    static String text(Document d) {
        return d.getDocumentElement().getTextContent();
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "--svg x.svg|--svg needs --scan",
        "--frobnicate|unknown option --frobnicate",
        "--peaks|--peaks needs a value",
        "--peaks -1|--peaks needs a count of 0 or more",
        "--scan two|--scan needs a whole number, not two",
        "a.mgf b.mgf|more than one file given",
        "--xic 100,x --xic-svg x.svg|--xic needs a number, not x",
        "--xic-svg x.svg|--xic-svg needs --xic",
        "--xic 100 --xic-svg x.svg --ppm -2|--ppm needs a tolerance of 0 or more",
        "--xic 100 --da Infinity|--da needs a tolerance of 0 or more",
        "--xic 100 --ppm 5 --da 0.1|give --ppm or --da, not both",
        "--xic 100 --mode mean|--mode needs sum or max, not mean",
        "--xic 100 --rt 300|--rt needs FROM-TO in seconds, not 300",
        "--xic 100 --rt 900-300|--rt needs FROM-TO with FROM <= TO, not 900-300",
        "--xic 100 --rt a-b|--rt needs a number, not a",
        "--xic 100 --ms-level 0|--ms-level needs a level of 1 or more",
        "--da 0.1|--da needs --xic",
        "--rt 1-2|--rt needs --xic",
        "--mode max|--mode needs --xic",
        "--xic 100 --scan 3|--xic prints its table alone: it takes no --scan",
        "--xic 100 --peaks 2|--xic prints its table alone: it takes no --peaks",
        "--png x.png|--png needs --image",
        "--image 100 --scan 3|--image takes no --scan",
        "--image 100 --xic 100|--image takes no --xic",
        "--image 100,y|--image needs a number, not y",
        "--image 100 --ppm 5 --da 0.1|give --ppm or --da, not both",
    })
    void badCommandLines(String args, String message) {
        Result r = run(args.split(" "));
        assertEquals(2, r.status);
        assertTrue(r.err.startsWith("vaskdump: " + message + "\nusage: "), r.err);
    }

    // Ion images of an imaging run: one line per m/z, a PNG whose pixels carry the scale's
    // ends and the grey of the pixel without a spectrum, an SVG with the pixel size.
    @Test
    void ionImagesAsLinesAndPictures(@TempDir Path dir) throws Exception {
        Path png = dir.resolve("image.png"), svg = dir.resolve("image.svg");
        Result r = run(TESTDATA.resolve("imzml/grid-continuous.imzML").toString(), "--image", "150,190.25", "--da",
                       "0.01", "--png", png.toString(), "--svg", svg.toString());
        assertEquals(0, r.status, r.err);
        assertEquals("m/z 150 \u00b1 0.01 Da: 6 x 4 pixels, sum from 1001 to 1020\n"
                         + "m/z 190.25 \u00b1 0.01 Da: 6 x 4 pixels, sum from 2001 to 2006\n", r.out);
        java.awt.image.BufferedImage picture = javax.imageio.ImageIO.read(png.toFile());
        int s = Math.min(32, 300 / 6);  // picture pixels per image pixel
        int panel = 6 * s + 16 + 12 + 16;
        assertEquals(2 * panel, picture.getWidth());
        assertEquals(4 * s, picture.getHeight());
        // m/z 150: 1000 + x * y, lowest at (1, 1), highest at (5, 4); (6, 4) has no spectrum.
        assertEquals(0x440154, picture.getRGB(s / 2, s / 2) & 0xFFFFFF);
        assertEquals(0xFDE725, picture.getRGB(4 * s + s / 2, 3 * s + s / 2) & 0xFFFFFF);
        assertEquals(0xC8C8C8, picture.getRGB(5 * s + s / 2, 3 * s + s / 2) & 0xFFFFFF);
        // m/z 190.25: 2000 + x, the same in every row.
        assertEquals(picture.getRGB(panel + 2 * s, s / 2), picture.getRGB(panel + 2 * s, 2 * s + s / 2));
        Document d = DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(svg.toFile());
        String words = text(d);
        assertTrue(words.contains("m/z 150 \u00b1 0.01 Da"), words);
        assertTrue(words.contains("x (pixel 25 \u00b5m)") && words.contains("y (pixel 50 \u00b5m)"), words);
        assertTrue(words.contains("1020") && words.contains("1001"), words);
    }

    // Each way a path can be wrong gets its own line on stderr, and nothing on stdout.
    @Test
    void failuresOfTheFileOrTheScan(@TempDir Path dir) throws Exception {
        Path text = dir.resolve("notes.txt");
        Files.writeString(text, "not a data file\n");
        String[][] cases = {
            {SAMPLE + "|--scan|7", "vaskdump: no scan with number 7"},
            {"/nonexistent/file.mgf", "vaskdump: /nonexistent/file.mgf: no such file"},
            {dir.toString(), "vaskdump: " + dir + ": is a directory"},
            {text.toString(), "vaskdump: not a data file this program reads (mzML, mzXML, MGF, BTDX): " + text
                                  + ": [MSDataFile::readFile()] Unsupported file format."},
        };
        for (String[] c : cases) {
            Result r = run(c[0].split("\\|"));
            assertEquals(1, r.status, c[0]);
            assertEquals(c[1] + "\n", r.err, c[0]);
            assertEquals("", r.out, c[0]);
        }
    }

    // --xic prints its table alone, tab-separated: a header line without blanks, then a
    // row per spectrum of the level (and time range) in time order, one column per m/z,
    // each value the sum (or largest) of the peaks within the tolerance. MzXMLFile_1 holds
    // MS1 at 60 s (120:100), 120 s (110:100 120:200 130:100) and 180 s (100:100 110:200
    // 120:300 130:200), and an MS2 at 5 s with the peaks of the last.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "--xic 120,12345.6 --ppm 5|time_s mz_120 mz_12345.6;60 100 0;120 200 0;180 300 0",
        "--xic 115 --da 5|time_s mz_115;60 100;120 300;180 500",
        "--xic 115 --da 5 --mode max|time_s mz_115;60 100;120 200;180 300",
        "--xic 120 --rt 100-200|time_s mz_120;120 200;180 300",
        "--xic 120 --rt 60-60 --mode sum|time_s mz_120;60 100",
        "--xic 115 --da 10 --ms-level 2|time_s mz_115;5 500",
        "--xic 115 --rt 1000-2000|time_s mz_115",
    })
    void ionChromatogramsAsATableAlone(String options, String table) {
        List<String> args = new ArrayList<>(List.of(TESTDATA.resolve("MzXMLFile_1.mzXML").toString()));
        args.addAll(List.of(options.split(" ")));
        Result r = run(args.toArray(new String[0]));
        assertEquals(0, r.status, r.err);
        assertEquals(table.replace(' ', '\t').replace(';', '\n') + "\n", r.out);
        assertEquals("", r.err);
    }

    // With --xic-svg also one line per m/z in the plot, told on stderr: stdout keeps the table.
    @Test
    void ionChromatogramsAlsoAsSvg(@TempDir Path dir) throws Exception {
        Path svg = dir.resolve("xic.svg");
        Result r = run(TESTDATA.resolve("MzXMLFile_1.mzXML").toString(), "--xic", "120, 12345.6", "--da", "0.5",
            "--xic-svg", svg.toString());
        assertEquals(0, r.status, r.err);
        assertEquals("time_s\tmz_120\tmz_12345.6\n60\t100\t0\n120\t200\t0\n180\t300\t0\n", r.out);
        assertEquals("Wrote the ion chromatograms of 2 m/z over 3 MS1 spectra to " + svg + "\n", r.err);
        Document d = parse(svg);
        assertTrue(text(d).contains("12345.6") && text(d).contains("0.5 Da") && text(d).contains("retention time (s)"),
            text(d));
        var paths = d.getElementsByTagName("path");
        assertEquals(3, paths.getLength());  // the axes and two lines
        for (int i = 1; i < 3; ++i)
            assertEquals(3, ((Element) paths.item(i)).getAttribute("d").split("[ML]").length - 1);
    }

    @Test
    void theUsageNamesEveryXicOption() {
        Result r = run("--help");
        assertEquals(0, r.status);
        for (String option : List.of("--xic MZ", "--ppm P", "--da D", "--mode sum|max", "--rt FROM-TO", "--ms-level N",
                                     "--xic-svg OUT.svg"))
            assertTrue(r.out.startsWith("usage: ") && r.out.contains(option), option + " in\n" + r.out);
    }

    @Test
    void axesGetRoundTicks() {
        SvgPlot.Axis a = SvgPlot.Axis.covering(345.1, 1675.3);
        assertEquals(200, a.step);
        assertEquals(200, a.low);
        assertEquals(1800, a.high);
        a = SvgPlot.Axis.covering(0, 0);  // no data: still a usable axis
        assertTrue(a.high > a.low);
        assertEquals("&lt;a &amp; b&gt;", SvgPlot.escape("<a & b>"));
        a = SvgPlot.Axis.covering(0, 1.9e6);
        assertEquals("1.5e6", a.label(1.5e6));
        assertEquals("500000", a.label(5e5));
    }

    @ParameterizedTest
    @CsvSource({
        "LCMS-centroided.mzML, 0, 112 spectra",
        // The file declares four scans and holds three.
        "MzXMLFile_3_64bit.mzXML, 1, ERROR count",
    })
    void checkPrintsTheReportAndFailsOnErrors(String name, int status, String expected) {
        Result r = run(TESTDATA.resolve(name).toString(), "--check");
        assertEquals(status, r.status, r.out + r.err);
        assertTrue(r.out.contains(expected), r.out);
    }
}
