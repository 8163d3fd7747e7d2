// The run and the instrument: kavro.RunInfo, kavro.Instrument, MsFile.run_info() and
// MsFile.instrument().
#include <pybind11/stl.h>

#include <optional>

#include "Bindings.hpp"

namespace kavro {
namespace python {

namespace {

using Text = std::optional<std::string>;

// Empty strings become None, so a field the header leaves empty reads as None in Python.
Text text(std::string s) { return s.empty() ? std::nullopt : Text(std::move(s)); }

// The format kavro read the file in; indexed has three states: true, false, or unknown (None).
struct ReadFormat {
    std::string name;
    Text version;
    std::optional<bool> indexed;
    std::string compression;
};

// The braced initialiser in run_info follows this field order.
struct RunInfo {
    Text runId, startTimeStamp, fileFormat, nativeIdFormat;
    std::vector<std::string> sourceFiles, fileContent, software;
    ReadFormat readFormat;
};

// Six optional texts, each None where the header says nothing.
struct Instrument {
    Text id, manufacturer, model, ionisation, analyzer, detector;
};

}  // namespace

void bindRun(py::module_& m, MsFileClass& file) {
    py::class_<ReadFormat>(m, "ReadFormat", R"doc(The form kavro read a file in.

RunInfo.file_format is the source file's format as the header states it, which need not
be this: an mzML converted from mzData states "PSI mzData file" there.)doc")
        .def_readonly("name", &ReadFormat::name, "\"mzML\", \"mzXML\", \"MGF\" or \"BTDX\".")
        .def_readonly("version", &ReadFormat::version, "The schema version read, e.g. \"1.1.0\"; None for formats without one.")
        .def_readonly("indexed", &ReadFormat::indexed,
                      "Whether the file carries an index of its spectra (indexedmzML, an mzXML indexOffset); None "
                      "for a gzip mzXML file, whose end is not read.")
        .def_readonly("compression", &ReadFormat::compression,
                      "\"none\", \"gzip\" or \"self-indexed gzip\" (a gzip file read through its member table).")
        .def("__eq__", [](const ReadFormat& a, const ReadFormat& b) {
            // Optional fields compare equal when both are None.
            return a.name == b.name && a.version == b.version && a.indexed == b.indexed && a.compression == b.compression;
        })
        .def("__repr__", [](const ReadFormat& r) {
            // The version is omitted when None, and the indexed part when unknown; for example,
            // "<kavro.ReadFormat mzML 1.1.0, indexed, none>".
            return "<kavro.ReadFormat " + r.name + (r.version ? " " + *r.version : std::string()) +
                   (r.indexed ? (*r.indexed ? ", indexed" : ", not indexed") : "") + ", " + r.compression + ">";
        });

    py::class_<RunInfo>(m, "RunInfo", "What the header says about the run; None or empty where it says nothing.")
        .def_readonly("run_id", &RunInfo::runId, "The run's id.")
        .def_readonly("start_time_stamp", &RunInfo::startTimeStamp, "When the run started, as the file writes it.")
        .def_readonly("file_format", &RunInfo::fileFormat,
                      "The source file's format as the header states it, e.g. \"mzML format\" (see read_format).")
        .def_readonly("native_id_format", &RunInfo::nativeIdFormat, "The native id format's term name.")
        .def_readonly("source_files", &RunInfo::sourceFiles, "Names of the source files.")
        .def_readonly("file_content", &RunInfo::fileContent, "Term names, e.g. \"MSn spectrum\".")
        .def_readonly("software", &RunInfo::software, "\"name version\" of each software.")
        .def_readonly("read_format", &RunInfo::readFormat, "The form kavro read the file in (kavro.ReadFormat).")
        .def("__repr__", [](const RunInfo& r) { return "<kavro.RunInfo " + r.runId.value_or("?") + ">"; });

    py::class_<Instrument>(m, "Instrument", "What the header says about the instrument; None where it says nothing.")
        .def_readonly("id", &Instrument::id, "The instrument configuration's id.")
        .def_readonly("manufacturer", &Instrument::manufacturer, "The manufacturer.")
        .def_readonly("model", &Instrument::model, "The model.")
        .def_readonly("ionisation", &Instrument::ionisation, "The ionisation source.")
        .def_readonly("analyzer", &Instrument::analyzer, "The mass analyzers.")
        .def_readonly("detector", &Instrument::detector, "The detector.")
        .def("__repr__", [](const Instrument& i) { return "<kavro.Instrument " + i.model.value_or("?") + ">"; });

    file.def("run_info", [](const FileHandle& f) {
        // The run summary is read once; its lists are moved into the result, and its texts pass
        // through text().
        summary::RunSummary r = f.read([](const summary::MsFileReader& reader) { return reader.run(); });
        // read is a reference into r, and name and compression are copied from it unchanged.
        summary::ReadFormat& read = r.readFormat;
        return RunInfo{text(r.runId), text(r.startTimeStamp), text(r.fileFormat), text(r.nativeIdFormat),
                       std::move(r.sourceFiles), std::move(r.fileContent), std::move(r.software),
                       ReadFormat{read.name, text(read.version), read.indexed, read.compression}};
    }, "What the header says about the run. Raises MalformedDataError when the header cannot be read.");
    file.def("instrument", [](const FileHandle& f) {
        // Each of the six instrument texts is mapped through text(), so empty ones become None.
        summary::InstrumentSummary i = f.read([](const summary::MsFileReader& reader) { return reader.instrument(); });
        return Instrument{text(i.id), text(i.manufacturer), text(i.model), text(i.ionisation), text(i.analyzer),
                          text(i.detector)};
    }, "What the header says about the (first) instrument configuration.");
}

}  // namespace python
}  // namespace kavro
