// Writing indexed mzML from Python: kavro._kavro.MzmlWriter (behind kavro.MzmlWriter)
// over convert::ArrayWriter, the conversion of a file (kavro.convert and
// "python3 -m kavro convert") and kavro.WriteFailedError. numpy arrays of float64 in C
// order are encoded where they lie, without a copy; others are converted once.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Bindings.hpp"
#include "Progress.hpp"
#include "Values.hpp"
#include "convert/ArrayWriter.hpp"
#include "convert/ConvertArguments.hpp"
#include "msdata/writer/WriteError.hpp"

namespace kavro {
namespace python {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Raises kavro.WriteFailedError for a failure of the output; other failures pass on.
template <typename F>
auto writing(F&& body) {
    // The body's result is returned as is. Because every body in this file declares its
    // gil_scoped_release inside the lambda, that guard is destroyed during unwinding, so the GIL
    // is held again when these handlers run.
    try {
        return body();
    } catch (const msdata::write_error& e) {
        // The class is looked up in the module at the moment of failure. PyErr_SetString sets it
        // as the pending Python error, and error_already_set carries that error out through
        // pybind11.
        py::object cls = py::module_::import("kavro._kavro").attr("WriteFailedError");
        PyErr_SetString(cls.ptr(), e.what());
        throw py::error_already_set();
    } catch (const std::invalid_argument& e) {
        // std::invalid_argument, as thrown by option or argument parsing, becomes ValueError. Any
        // other exception passes through to pybind11's own translation.
        throw py::value_error(e.what());
    }
}

// The values of an optional array argument: a view of a float64 array in C order as it
// lies (others converted), one-dimensional.
struct Values {
    // held owns the array that view points into, so a Values object has to outlive every call that
    // reads its view.
    std::optional<Doubles> held;
    convert::ValuesView view;
    explicit Values(const py::object& values, const char* name) {
        // None leaves held empty and view default-constructed, which writeNew checks through
        // given.
        if (values.is_none()) return;
        // A float64 C-order array comes back as itself; any other input is converted once into a
        // new array.
        held = Doubles::ensure(values);
        if (!held) throw py::error_already_set();
        // A 2×3 array or a 0-d scalar is refused here rather than flattened.
        if (held->ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
        view = convert::ValuesView{held->data(), static_cast<std::size_t>(held->size()), true};
    }
};

// Owns the ArrayWriter. writer_ becomes null after finish or close, and live() then refuses every
// write, with finished_ choosing the message.
class PythonWriter {
public:
    PythonWriter(const std::string& path, const std::vector<std::string>& options, const py::object& source,
                 const std::string& sourcePath) {
        // Options are parsed before the writer is built, so a bad option raises ValueError before
        // any ArrayWriter is constructed.
        const msdata::WriterOptions writerOptions = writing([&] { return convert::parseWriterOptions(options); });
        if (source.is_none()) {
            // With no source, construction runs without the GIL, because the lambda touches only
            // C++ values.
            py::gil_scoped_release nogil;
            writer_ = writing([&] { return std::make_unique<convert::ArrayWriter>(path, writerOptions, nullptr, ""); });
        } else {
            // The cast fails when source is not an object of the type bound to FilePtr.
            const FilePtr file = source.cast<FilePtr>();
            writer_ = writing([&] {
                // The source's reader is handed to the constructor only inside file->read.
                return file->read([&](const summary::MsFileReader& r) {
                    return std::make_unique<convert::ArrayWriter>(path, writerOptions, &r, sourcePath);
                });
            });
        }
    }

    void writeFrom(const FilePtr& file, std::size_t index, const py::object& mz, const py::object& intensity) {
        convert::ArrayWriter& w = live();
        // The arrays are checked before the read, so a bad array raises before anything reaches
        // the writer.
        const Values m(mz, "mz"), i(intensity, "intensity");
        // Read and written in one call: a failure of either keeps its own kind.
        writing([&] {
            file->read([&](const summary::MsFileReader& r) {
                w.writeFrom(r, index, m.view, i.view);
                // The zeros give both lambdas a value to return; it is discarded.
                return 0;
            });
            return 0;
        });
    }

    void writeNew(const py::object& mz, const py::object& intensity, const convert::SpectrumFields& fields) {
        convert::ArrayWriter& w = live();
        const Values m(mz, "mz"), i(intensity, "intensity");
        // For example, write_new with intensity=None raises ValueError before the writer sees
        // either array.
        if (!m.view.given || !i.view.given) throw py::value_error("a new spectrum needs mz and intensity");
        writing([&] {
            // Only the encoding runs without the GIL. m and i still hold their arrays, so the
            // memory the views point into stays alive until the call returns.
            py::gil_scoped_release nogil;
            w.writeNew(fields, m.view, i.view);
            return 0;
        });
    }

    void writeChromatograms(const FilePtr& file) {
        convert::ArrayWriter& w = live();
        writing([&] {
            file->read([&](const summary::MsFileReader& r) {
                w.writeChromatograms(r);
                return 0;
            });
            return 0;
        });
    }

    void finish() {
        convert::ArrayWriter& w = live();
        writing([&] {
            py::gil_scoped_release nogil;
            w.finish();
            return 0;
        });
        // These lines run only when finish did not throw. On failure writer_ is kept, finished
        // stays false, and close() still discards the output.
        finished_ = true;
        writer_.reset();
    }

    // Leaves nothing under the path unless finished.
    void close() {
        // Resetting a null pointer does nothing, so calling close after finish, or twice, is
        // harmless.
        py::gil_scoped_release nogil;
        writer_.reset();
    }

    bool finished() const { return finished_; }
    // After finish or close this reads 0, because writer_ has been reset.
    std::size_t spectraWritten() const { return writer_ ? writer_->spectraWritten() : 0; }

private:
    convert::ArrayWriter& live() {
        // close after finish still reports "the writer is finished", because finished_ stays true.
        if (!writer_) throw py::value_error(finished_ ? "the writer is finished" : "the writer is closed");
        return *writer_;
    }

    std::unique_ptr<convert::ArrayWriter> writer_;
    bool finished_ = false;
};

// Converts as the command arguments say; predicate(index) (called with the GIL), when
// not None, is asked of each spectrum that passes the other filters.
std::tuple<std::size_t, std::size_t, std::size_t> convertFile(const std::vector<std::string>& args,
                                                              const py::object& predicate, const py::object& progress) {
    // Unparsable arguments raise ValueError through writing before any file is touched.
    convert::ConvertCommand command = writing([&] { return convert::parseConvertArguments(args); });
    // Holds a Python exception raised inside predicate, so it can be re-raised as itself once the
    // native conversion has unwound.
    std::optional<py::error_already_set> predicateError;
    if (!predicate.is_none())
        command.options.filter.predicate = [&](const msdata::Spectrum&, std::size_t index) {
            // The conversion runs with the GIL released, so the callback has to take the GIL back
            // before calling into Python.
            py::gil_scoped_acquire gil;
            try {
                return predicate(index).cast<bool>();
            } catch (py::error_already_set& e) {
                predicateError.emplace(std::move(e));
                // The Python error is stored, and Cancelled stops the conversion by unwinding
                // through the native code in its place.
                throw summary::Cancelled();
            }
        };
    return withProgress(progress, [&](summary::Progress* told) {
        command.options.progress = told;
        convert::ConvertResult r;
        try {
            r = writing([&] {
                py::gil_scoped_release nogil;
                return convert::convertFile(command.input, command.output, command.options);
            });
        } catch (const summary::Cancelled&) {
            // A Cancelled caught with no stored error passes on unchanged.
            if (predicateError) throw std::move(*predicateError);
            throw;
        }
        // For example, 100 spectra read and 40 kept by the filters give (100, 40, chromatograms).
        return std::make_tuple(r.spectraRead, r.spectraWritten, r.chromatograms);
    });
}

}  // namespace

void bindWriter(py::module_& m, MsFileClass&) {
    // WriteFailedError gets two bases, the module's Error and OSError, so Python code catching
    // either one catches it.
    PyObject* cls = PyErr_NewExceptionWithDoc(
        "kavro.WriteFailedError",
        "A file cannot be written: its directory, a full disk, an existing file that may not be replaced, or "
        "the file being read. Nothing is left under the file's name.",
        py::make_tuple(m.attr("Error"), py::handle(PyExc_OSError)).ptr(), nullptr);
    // A null class means creation failed and the Python error is already set.
    if (!cls) throw py::error_already_set();
    // reinterpret_steal takes over the new reference that PyErr_NewExceptionWithDoc returned.
    m.attr("WriteFailedError") = py::reinterpret_steal<py::object>(cls);

    py::class_<PythonWriter>(m, "MzmlWriter", "The native writer behind kavro.MzmlWriter.")
        .def(py::init<const std::string&, const std::vector<std::string>&, const py::object&, const std::string&>(),
             py::arg("path"), py::arg("options"), py::arg("source"), py::arg("source_path"))
        .def("write_from",
             [](PythonWriter& w, const SpectrumObject& s, const py::object& mz, const py::object& intensity) {
                 // Only the spectrum's file and index are used; the writer reads the spectrum
                 // again through the file's reader, not from the peaks held in the object.
                 w.writeFrom(s.file, s.summary.index, mz, intensity);
             },
             py::arg("spectrum"), py::arg("mz"), py::arg("intensity"))
        .def("write_new",
             [](PythonWriter& w, const py::object& mz, const py::object& intensity, const std::string& id, int msLevel,
                double retentionTime, double precursorMz, int precursorCharge, int polarity, int centroid,
                const std::vector<std::tuple<std::string, std::string, std::string>>& terms) {
                 convert::SpectrumFields f;
                 f.id = id;
                 f.msLevel = msLevel;
                 f.retentionTime = retentionTime;
                 f.precursorMz = precursorMz;
                 f.precursorCharge = precursorCharge;
                 f.polarity = polarity;
                 f.centroid = centroid;
                 // Each term arrives as an (accession, value, unit) tuple in that order.
                 for (const auto& [accession, value, unit] : terms) f.terms.push_back({accession, value, unit});
                 w.writeNew(mz, intensity, f);
             },
             py::arg("mz"), py::arg("intensity"), py::arg("id"), py::arg("ms_level"), py::arg("retention_time"),
             py::arg("precursor_mz"), py::arg("precursor_charge"), py::arg("polarity"), py::arg("centroid"),
             py::arg("terms"))
        .def("write_chromatograms", &PythonWriter::writeChromatograms, py::arg("file"))
        .def("finish", &PythonWriter::finish)
        .def("close", &PythonWriter::close)
        .def_property_readonly("finished", &PythonWriter::finished)
        .def_property_readonly("spectra_written", &PythonWriter::spectraWritten);

    m.def("convert_file", &convertFile, py::arg("args"), py::arg("predicate"), py::arg("progress"),
          "Converts as the command arguments (IN OUT options) say; returns (read, written, chromatograms).");
    // The usage text is copied into a std::string, so Python receives a str.
    m.def("convert_usage", [] { return std::string(convert::convertUsage()); });
}

}  // namespace python
}  // namespace kavro
