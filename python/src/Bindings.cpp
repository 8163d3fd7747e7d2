// The module kavro._kavro: every area in order (a class before the areas whose methods give it).
#include "Bindings.hpp"
#include "Progress.hpp"

// Exception classes are added first, so kavro.Error and its subclasses are on the module before
// any method that raises them is bound.
PYBIND11_MODULE(_kavro, m) {
    using namespace kavro::python;
    m.doc() = "The native part of kavro: read mass-spectrometry data files (mzML, mzXML, MGF, BTDX, also gzip).";
    bindErrors(m);
    bindProgress(m);
    // MsFile is created here, not in bindFile, because every later area adds its methods to this
    // same class object, which each bind function receives by reference.
    MsFileClass file(m, "MsFile", R"doc(A mass-spectrometry data file opened for reading; made by kavro.open().

Spectra and chromatograms are read from the file when asked for, in any order. Reading
releases the GIL: several Python threads may read one file at once. close() (or leaving
the with block) waits for the reads in progress; a closed file raises ValueError.)doc");
    bindFile(m, file);
    bindPeaks(m, file);
    bindSpectra(m, file);
    bindChromatograms(m, file);
    bindRun(m, file);
    bindLookups(m, file);
    bindTimes(m, file);
    bindImaging(m, file);
    bindCheck(m, file);
    bindWriter(m, file);
}
