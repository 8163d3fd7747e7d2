// Peaks and data arrays: kavro.Peaks, kavro.IonMobilityKind, kavro.DataArray and
// MsFile.peaks() and MsFile.data_arrays().
#include <pybind11/stl.h>

#include "Arrays.hpp"
#include "Bindings.hpp"
#include "Values.hpp"
#include "summary/values/DataArrays.hpp"

namespace kavro {
namespace python {

using summary::IonMobilityKind;

namespace {

// kavro.DataArray: one data array of a spectrum as the file names it.
struct DataArrayObject {
    // The braced initialiser in data_arrays follows this declaration order, so reordering these
    // fields means reordering that list too.
    std::string accession;
    std::string name;
    std::string unitAccession;
    // Always set, and empty for a string array; it comes from ownedArray over the summary's
    // values.
    py::array_t<double> values;
    std::string dataType;
    std::string unitName;
    py::object integers = py::none();  // int64 array of an integer array, else None
    // Filled only for a string array; otherwise left empty.
    std::vector<std::string> strings;
    std::string compression;
};

// The vector is moved to the heap and owned by a capsule, so numpy views its buffer without
// copying, and the vector is deleted when the last array or view using it is released.
py::array_t<std::int64_t> int64Array(std::vector<std::int64_t>&& values) {
    auto* held = new std::vector<std::int64_t>(std::move(values));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<std::int64_t>*>(p); });
    return py::array_t<std::int64_t>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

}  // namespace

// Builds the Python Peaks from decoded arrays, taking over their buffers instead of copying them.
PeaksObject peaksOf(summary::PeakArrays&& arrays) {
    PeaksObject p;
    // Zero-length defaults mean mz and intensity are never None, even for a spectrum without
    // arrays.
    p.mz = py::array_t<double>(0);
    p.intensity = py::array_t<double>(0);
    if (!arrays.mz.empty() || !arrays.intensity.empty()) {
        // Both vectors sit in one heap pair behind one capsule, so each array keeps the shared
        // owner alive; the pair is freed only after both arrays are released.
        auto* held = new PairOfArrays{std::move(arrays.mz), std::move(arrays.intensity)};
        py::capsule owner(held, [](void* v) { delete static_cast<PairOfArrays*>(v); });
        // An empty side keeps the zero-length default rather than a view over an empty vector.
        if (!held->first.empty())
            p.mz = readOnlyArray(held->first, owner);
        if (!held->second.empty())
            p.intensity = readOnlyArray(held->second, owner);
    }
    p.ionMobilityKind = arrays.ionMobilityKind;
    // The ion mobility array is set only when there is a kind; otherwise it keeps PeaksObject's
    // default.
    if (arrays.ionMobilityKind != IonMobilityKind::None)
        p.ionMobility = ownedArray(std::move(arrays.ionMobility));
    return p;
}

// Registers IonMobilityKind, Peaks and DataArray, then peaks() and data_arrays() on MsFile.
void bindPeaks(py::module_& m, MsFileClass& file) {
    py::enum_<IonMobilityKind> kind(m, "IonMobilityKind", "What an ion mobility value measures, and its unit.");
    kind.value("DRIFT_TIME", IonMobilityKind::DriftTime, "Drift time (MS:1002476), in milliseconds.")
        .value("INVERSE_REDUCED", IonMobilityKind::InverseReduced,
               "Inverse reduced ion mobility (MS:1002815), in volt-second per square centimetre.")
        .value("FAIMS_COMPENSATION_VOLTAGE", IonMobilityKind::FaimsCompensationVoltage,
               "FAIMS compensation voltage (MS:1001581), in volts.")
        .value("GENERIC", IonMobilityKind::Generic,
               "Ion mobility (MS:1002893) in a unit the file does not name.");
    kind.def_property_readonly(
        "accession",
        [](IonMobilityKind k) {
            // Each registered kind maps to its vocabulary term; any other value, such as
            // IonMobilityKind::None, falls to the default and gives an empty string.
            switch (k) {
            case IonMobilityKind::DriftTime: return "MS:1002476";
            case IonMobilityKind::InverseReduced: return "MS:1002815";
            case IonMobilityKind::FaimsCompensationVoltage: return "MS:1001581";
            case IonMobilityKind::Generic: return "MS:1002893";
            default: return "";
            }
        },
        "The vocabulary term of a spectrum's value of this kind, e.g. \"MS:1002476\".");

    py::class_<PeaksObject>(m, "Peaks", R"doc(The peaks of one spectrum.

mz and intensity are read-only numpy arrays of float64 over the decoded values (no copy;
numpy.array(p.mz) gives a writable one), empty for a spectrum without arrays.
ion_mobility is the first ion mobility array in ion_mobility_kind's unit, or None.)doc")
        .def_readonly("mz", &PeaksObject::mz, "m/z values, ascending as the file stores them.")
        .def_readonly("intensity", &PeaksObject::intensity, "Intensities, one per m/z value.")
        .def_readonly("ion_mobility", &PeaksObject::ionMobility,
                      "One ion mobility value per peak, or None when the spectrum has no such array.")
        .def_property_readonly(
            "ion_mobility_kind",
            [](const PeaksObject& p) -> py::object {
                // IonMobilityKind::None is not one of the registered enum values, so it is shown
                // to Python as None.
                return p.ionMobilityKind == IonMobilityKind::None ? py::none() : py::cast(p.ionMobilityKind);
            },
            "What ion_mobility measures, or None.")
        .def("__len__", [](const PeaksObject& p) { return p.mz.size(); }, "The number of peaks.")
        .def("__repr__", [](const PeaksObject& p) { return "<kavro.Peaks of " + std::to_string(p.mz.size()) + ">"; });

    py::class_<DataArrayObject>(m, "DataArray", "One data array of a spectrum, as the file names it.")
        .def_readonly("accession", &DataArrayObject::accession,
                      "The array's term, e.g. \"MS:1000514\"; empty when it has none.")
        .def_readonly("name", &DataArrayObject::name, "The term's name; a non-standard array's own name.")
        .def_readonly("unit_accession", &DataArrayObject::unitAccession, "The unit's term; empty when none is given.")
        .def_readonly("values", &DataArrayObject::values,
                      "The decoded values as float64, whatever the encoding (empty for a string array).")
        .def_readonly("data_type", &DataArrayObject::dataType,
                      "The binary data type's term, e.g. \"MS:1000523\" (64-bit float); empty when none.")
        .def_readonly("unit_name", &DataArrayObject::unitName, "The unit's name; empty when none is given.")
        .def_readonly("integers", &DataArrayObject::integers,
                      "An integer array's exact values as an int64 numpy array; None for other arrays.")
        .def_readonly("strings", &DataArrayObject::strings,
                      "A string array's texts (split at their NUL characters); empty for other arrays.")
        .def_readonly("compression", &DataArrayObject::compression,
                      "The name of the array's compression term, e.g. \"zlib compression\"; empty when none.")
        .def_property_readonly("is_strings", [](const DataArrayObject& a) { return a.dataType == "MS:1001479"; },
                               "Whether this is a string array (MS:1001479).")
        .def("__len__", [](const DataArrayObject& a) {
            // A string array, identified by data type MS:1001479 just as in is_strings, counts its
            // texts; any other array counts its float values.
            return a.dataType == "MS:1001479" ? a.strings.size() : static_cast<std::size_t>(a.values.size());
        }, "The number of values (of texts, for a string array).")
        .def("__repr__", [](const DataArrayObject& a) {
            // The repr always counts values, so a string array shows 0 values; "?" stands in for a
            // missing accession.
            return "<kavro.DataArray " + (a.accession.empty() ? std::string("?") : a.accession) +
                   (a.name.empty() ? "" : " " + a.name) + ", " + std::to_string(a.values.size()) + " values>";
        });

    file.def(
        "peaks",
        [](const FilePtr& f, const Position& index) {
            const std::size_t i = f->spectrumIndex(index);
            // The PeakArrays are moved into peaksOf, so their buffers reach numpy without a copy.
            summary::PeakArrays arrays = f->readSpectrum(i, [&](const summary::MsFileReader& r) { return r.peakArrays(i); });
            return peaksOf(std::move(arrays));
        },
        py::arg("index"), R"doc(Reads the peaks of one spectrum.

index counts from 0; a negative index counts from the end. Raises IndexError beyond the
spectra, MalformedDataError when the peak data is damaged.)doc");

    file.def(
        "data_arrays",
        [](const FilePtr& f, const Position& index) {
            const std::size_t i = f->spectrumIndex(index);
            std::vector<summary::DataArraySummary> arrays =
                f->readSpectrum(i, [&](const summary::MsFileReader& r) { return r.dataArrays(i); });
            std::vector<DataArrayObject> out;
            out.reserve(arrays.size());
            for (summary::DataArraySummary& a : arrays) {
                // isIntegers() is asked before the moves below take a's fields.
                const bool integral = a.isIntegers();
                DataArrayObject o{std::move(a.accession), std::move(a.name), std::move(a.unitAccession),
                                  ownedArray(std::move(a.values)), std::move(a.dataType), std::move(a.unitName),
                                  py::none(), std::move(a.strings), std::move(a.compression)};
                // Only integer arrays get an int64 array; every other array keeps integers as
                // None.
                if (integral)
                    o.integers = int64Array(std::move(a.integers));
                out.push_back(std::move(o));
            }
            // Returned as a Python list of DataArray, in the order dataArrays gave them.
            return out;
        },
        py::arg("index"), R"doc(Reads every data array of one spectrum, in file order.

m/z and intensity, and any others the file carries (ion mobility, charge, noise,
non-standard arrays); an empty list for a spectrum without arrays. Integer arrays give
their exact values in .integers, string arrays their texts in .strings. Raises as
peaks() does.)doc");
}

}  // namespace python
}  // namespace kavro
