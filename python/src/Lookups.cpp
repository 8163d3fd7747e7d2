// Lookups and parameters: finding spectra and chromatograms without reading the others
// (MsFile.find_by_scan_number(), find_all_by_scan_number(), find_by_id(), find_all_by_id(),
// find_chromatogram_by_id()), and every parameter an element states (kavro.Term,
// MsFile.terms(), chromatogram_terms(), run_terms()).
#include <pybind11/stl.h>

#include <optional>

#include "Bindings.hpp"
#include "Values.hpp"

namespace kavro {
namespace python {

using summary::TermSummary;


namespace {

// A text of the file as Python text: bytes that are no UTF-8 (a Latin-1 document's) each
// become U+FFFD, as the Java API gives them.
py::str text(const std::string& s) {
    // The "replace" error handler turns each invalid byte into U+FFFD instead of raising
    // UnicodeDecodeError; a null result means Python set an error, which is passed on as it
    // stands.
    PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
    if (!o) throw py::error_already_set();
    // reinterpret_steal takes over the new reference returned by the decode, so it is released
    // exactly once.
    return py::reinterpret_steal<py::str>(o);
}

}  // namespace

// Registers kavro.Term, then the lookups and the term lists on MsFile.
void bindLookups(py::module_& m, MsFileClass& file) {
    // Every text property goes through text(), so bytes that are not UTF-8 never make a property
    // raise.
    py::class_<TermSummary>(m, "Term", R"doc(One parameter as the file states it, with the element it stood on.

Texts the file does not give are empty strings.)doc")
        .def_property_readonly("where", [](const TermSummary& t) { return text(t.where); },
                      "The element: \"spectrum\", \"scan\", \"selected ion\", \"run\", ...; what kavro adds to the header "
                      "stands at \"software, added by kavro\" and \"source file, added by kavro\".")
        .def_property_readonly("accession", [](const TermSummary& t) { return text(t.accession); }, "The term, e.g. \"MS:1000509\"; empty for a user parameter.")
        .def_property_readonly("name", [](const TermSummary& t) { return text(t.name); },
                      "The term's name (empty for a term the vocabularies do not know); a user parameter's own name.")
        .def_property_readonly("value", [](const TermSummary& t) { return text(t.value); }, "The value as written; empty when none.")
        .def_property_readonly("unit_accession", [](const TermSummary& t) { return text(t.unitAccession); }, "The unit's term, e.g. \"UO:0000266\"; empty without a unit.")
        .def_property_readonly("unit_name", [](const TermSummary& t) { return text(t.unitName); }, "The unit's name; empty without a unit.")
        .def_property_readonly("type", [](const TermSummary& t) { return text(t.type); }, "A user parameter's type (e.g. \"xsd:string\"); empty for terms.")
        .def_property_readonly("is_user_param", [](const TermSummary& t) { return t.accession.empty(); },
                               "Whether this is a user parameter rather than a vocabulary term.")
        .def("__eq__", [](const TermSummary& a, const TermSummary& b) {
            // Equality compares the raw bytes of all seven fields, not the decoded text, so two
            // terms whose different invalid bytes both decode to U+FFFD still compare unequal.
            return a.where == b.where && a.accession == b.accession && a.name == b.name && a.value == b.value &&
                   a.unitAccession == b.unitAccession && a.unitName == b.unitName && a.type == b.type;
        })
        .def("__repr__", [](const TermSummary& t) {
            // The repr is built from the raw bytes and decoded once; a user parameter shows "user"
            // in place of the accession, and " = value" and the unit name are appended only when
            // they are non-empty.
            return text("<kavro.Term " + t.where + " " + (t.accession.empty() ? std::string("user") : t.accession) +
                        " " + t.name + (t.value.empty() ? "" : " = " + t.value) +
                        (t.unitName.empty() ? "" : " " + t.unitName) + ">");
        });

    file.def("find_by_scan_number", [](const FilePtr& f, int scanNumber) -> std::optional<SpectrumObject> {
        // The lookup runs inside one read(), and any index that hasSpectrum rejects counts as not
        // found, so a miss returns None without reading a spectrum.
        const std::optional<std::size_t> found = f->read([&](const summary::MsFileReader& r) {
            const std::size_t i = r.findByScanNumber(scanNumber);
            return r.hasSpectrum(i) ? std::optional<std::size_t>(i) : std::nullopt;
        });
        if (!found)
            return std::nullopt;
        // The spectrum is read only after the lookup's read() has returned, in a separate call.
        return readSpectrum(f, *found, true);
    }, py::arg("scan_number"), R"doc(The spectrum with this scan number (as Spectrum.scan_number gives it), or None.

Found without reading the spectra (an MGF file's SCANS lines are noted when it opens).)doc");
    file.def("find_all_by_scan_number", [](const FilePtr& f, int scanNumber) {
        // The vector of positions is returned as a Python list through pybind11/stl.
        return f->read([&](const summary::MsFileReader& r) { return r.findAllByScanNumber(scanNumber); });
    }, py::arg("scan_number"), "Positions of every spectrum with this scan number, ascending (a list), without reading them.");
    file.def("find_by_id", [](const FilePtr& f, const std::string& id) -> std::optional<SpectrumObject> {
        const std::optional<std::size_t> found = f->read([&](const summary::MsFileReader& r) {
            // findById works like the scan-number lookup: an index that hasSpectrum rejects means
            // no spectrum has this id.
            const std::size_t i = r.findById(id);
            return r.hasSpectrum(i) ? std::optional<std::size_t>(i) : std::nullopt;
        });
        if (!found)
            return std::nullopt;
        return readSpectrum(f, *found, true);
    }, py::arg("native_id"), R"doc(The spectrum with this native id (as Spectrum.native_id gives it), or None.

Found through the file's index, without reading the other spectra. Where several spectra
share the id, the first of them (find_all_by_id() gives them all).)doc");
    file.def("find_all_by_id", [](const FilePtr& f, const std::string& id) {
        // The positions come from the reader in the order it returns them and are converted to a
        // list.
        return f->read([&](const summary::MsFileReader& r) { return r.findAllById(id); });
    }, py::arg("native_id"), "Positions of every spectrum with this native id, ascending (a list), without reading them.");
    file.def("find_chromatogram_by_id", [](const FilePtr& f, const std::string& id) -> py::object {
        const std::optional<std::size_t> found = f->read([&](const summary::MsFileReader& r) {
            const std::size_t i = r.findChromatogramById(id);
            // A chromatogram counts as found only when the returned index is below
            // chromatogramCount().
            return i < r.chromatogramCount() ? std::optional<std::size_t>(i) : std::nullopt;
        });
        if (!found)
            return py::none();
        // The bound chromatogram() method is called through Python, so the result is built exactly
        // as MsFile.chromatogram(i) builds it.
        return py::cast(f).attr("chromatogram")(*found);
    }, py::arg("id"), "The chromatogram with this id (e.g. \"TIC\"), or None.");

    file.def("terms", [](const FilePtr& f, const Position& index) {
        // Index errors come from spectrumIndex, before readSpectrum reads anything.
        const std::size_t i = f->spectrumIndex(index);
        return f->readSpectrum(i, [&](const summary::MsFileReader& r) { return r.spectrumTerms(i); });
    }, py::arg("index"), R"doc(Every parameter one spectrum states, as a list of kavro.Term.

In file order by element: its own, then those of its scan list, scans, scan windows,
precursors (isolation window, selected ions, activation), products and data arrays;
within an element the referenced groups' parameters first. IndexError beyond the
spectra, MalformedDataError when the spectrum is damaged.)doc");
    file.def("chromatogram_terms", [](const FilePtr& f, const Position& index) {
        // chromatogramIndex resolves the position against the chromatograms, and readChromatogram
        // then reads only that one.
        const std::size_t i = f->chromatogramIndex(index);
        return f->readChromatogram(i, [&](const summary::MsFileReader& r) { return r.chromatogramTerms(i); });
    }, py::arg("index"), "Every parameter one chromatogram states (its own, its precursor's, product's and arrays').");
    file.def("run_terms", [](const FilePtr& f) {
        // The list of TermSummary is converted to a list of kavro.Term, each carrying the element
        // it stood on.
        return f->read([&](const summary::MsFileReader& r) { return r.runTerms(); });
    }, R"doc(Every parameter the header states: file content, source files, contacts, samples,
software, instrument configurations and their components, data processing, scan
settings and the run, each with where it stood; kavro's own software entry and the
entry of the file it read stand at "software, added by kavro" and "source file, added by
kavro".)doc");
}

}  // namespace python
}  // namespace kavro
