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
    })
    void badCommandLines(String args, String message) {
        Result r = run(args.split(" "));
        assertEquals(2, r.status);
        assertTrue(r.err.startsWith("vaskdump: " + message + "\nusage: "), r.err);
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

    // A table row per MS1 spectrum with a time, in time order, one column per m/z, each
    // value the sum of the peaks within the tolerance as the file's peaks give it; with
    // --xic-svg also one line per m/z in the plot.
    @Test
    void ionChromatogramsAsTableAndSvg(@TempDir Path dir) throws Exception {
        Path file = TESTDATA.resolve("MzXMLFile_1.mzXML");
        Path svg = dir.resolve("xic.svg");
        java.util.TreeMap<Double, Double> expected = new java.util.TreeMap<>();  // time -> sum at the target
        double target = 0;
        try (orvant.kavro.MsFile f = orvant.kavro.MsFile.open(file)) {
            for (orvant.kavro.Spectrum s : f.spectra())
                if (s.msLevel().orElse(0) == 1 && s.retentionTime().isPresent() && target == 0 && s.peaks().size() > 0)
                    target = s.peaks().mz()[0];
            for (orvant.kavro.Spectrum s : f.spectra())
                if (s.msLevel().orElse(0) == 1 && s.retentionTime().isPresent()) {
                    double sum = 0;
                    double[] mz = s.peaks().mz(), in = s.peaks().intensity();
                    for (int k = 0; k < mz.length; ++k)
                        if (Math.abs(mz[k] - target) <= target * 5e-6)
                            sum += in[k];
                    assertEquals(null, expected.put(s.retentionTime().getAsDouble(), sum));
                }
        }
        int ms1 = expected.size();
        assertTrue(ms1 > 1);
        for (boolean plot : new boolean[] {false, true}) {
            List<String> args = new ArrayList<>(List.of(file.toString(), "--xic", target + ", 12345.6", "--ppm", "5"));
            if (plot)
                args.addAll(List.of("--xic-svg", svg.toString()));
            Result r = run(args.toArray(new String[0]));
            assertEquals(0, r.status, r.err);
            String[] lines = r.out.split("\n");
            int head = java.util.Arrays.asList(lines).indexOf(
                "Ion chromatograms, sum of the MS1 intensities within 5 ppm (" + ms1 + " spectra)");
            assertTrue(head > 0, r.out);
            assertEquals(List.of("time", "(s)", "m/z", VaskDump.num(target), "m/z", "12345.6"),
                List.of(lines[head + 1].trim().split(" +")));
            int row = head + 2;
            for (var e : expected.entrySet()) {
                String[] cells = lines[row++].trim().split(" +");
                assertEquals(3, cells.length, lines[row - 1]);
                assertEquals(e.getKey(), Double.parseDouble(cells[0]), 1e-9);
                assertEquals(e.getValue(), Double.parseDouble(cells[1]), 1e-9 * Math.max(1, e.getValue()));
                assertEquals(0, Double.parseDouble(cells[2]));
            }
            if (!plot) {
                assertEquals(lines.length, row, r.out);
                assertFalse(Files.exists(svg));
                continue;
            }
            assertTrue(r.out.endsWith("Wrote the ion chromatograms of 2 m/z over " + ms1 + " MS1 spectra to " + svg + "\n"), r.out);
            Document d = parse(svg);
            assertTrue(text(d).contains("12345.6") && text(d).contains("retention time (s)"), text(d));
            var paths = d.getElementsByTagName("path");
            assertEquals(3, paths.getLength());  // the axes and two lines
            for (int i = 1; i < 3; ++i)
                assertEquals(ms1, ((Element) paths.item(i)).getAttribute("d").split("[ML]").length - 1);
        }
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
