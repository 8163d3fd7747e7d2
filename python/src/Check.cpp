// The file check: kavro._kavro.check_file() (kavro.check()) and its report,
// kavro.CheckReport, kavro.CheckProblem and kavro.CheckSeverity.
#include <pybind11/stl.h>

#include <optional>

#include "Bindings.hpp"
#include "Progress.hpp"
#include "summary/check/FileCheck.hpp"

namespace kavro {
namespace python {

namespace {

using summary::CheckProblem;
using summary::CheckReport;
using summary::CheckSeverity;

// A negative index or offset means it is not known; known turns that into None for Python, e.g. -1
// gives None, 0 gives 0.
std::optional<std::int64_t> known(std::int64_t v) { return v < 0 ? std::nullopt : std::optional<std::int64_t>(v); }

// Checks path (bytes as the system names the file); progress as PythonProgress takes it.
CheckReport checkFile(const std::string& path, py::object progress) {
    // The options are filled in while the GIL is still held, and options.progress points to
    // whatever withProgress hands the body.
    return withProgress(progress, [&](summary::Progress* told) {
        summary::CheckOptions options;
        options.progress = told;
        // Only summary::checkFile runs without the GIL, so other Python threads go on while the
        // file is read.
        py::gil_scoped_release nogil;
        return summary::checkFile(path, options);
    });
}

}  // namespace

// The MsFile class is not used: a check works on a path, not on an open file.
void bindCheck(py::module_& m, MsFileClass&) {
    py::enum_<CheckSeverity>(m, "CheckSeverity", "How grave a problem of a check is.")
        .value("ERROR", CheckSeverity::Error, "The file is damaged: a reader fails or returns wrong data here.")
        .value("WARNING", CheckSeverity::Warning, "Readers go on, but something is missing or suspicious.")
        .value("INFO", CheckSeverity::Info, "For information only.");

    py::class_<CheckProblem>(m, "CheckProblem", "One problem a check found; None where it is not known.")
        .def_readonly("code", &CheckProblem::code,
                      "A stable name of its kind, e.g. \"gzip-crc\", \"index-entry\", \"array-length\", \"xml\".")
        .def_readonly("message", &CheckProblem::message, "What is wrong, for people.")
        .def_readonly("severity", &CheckProblem::severity, "How grave it is (kavro.CheckSeverity).")
        .def_property_readonly("spectrum_index", [](const CheckProblem& p) { return known(p.spectrumIndex); },
                               "Position of the spectrum it lies in.")
        .def_property_readonly("spectrum_id", [](const CheckProblem& p) {
            // An empty spectrumId means the id is not known, shown as None.
            return p.spectrumId.empty() ? std::nullopt : std::optional<std::string>(p.spectrumId);
        }, "Native id of that spectrum.")
        .def_property_readonly("offset", [](const CheckProblem& p) { return known(p.offset); },
                               "Byte offset in the (decompressed) content.")
        .def("__repr__", [](const CheckProblem& p) {
            // The spectrum and the byte offset appear only when they are known (non-negative), so
            // a problem with neither reads as severity, code and message alone.
            std::string s = std::string("<kavro.CheckProblem ") + summary::severityName(p.severity) + " " + p.code;
            if (p.spectrumIndex >= 0) s += " spectrum " + std::to_string(p.spectrumIndex);
            if (p.offset >= 0) s += " at byte " + std::to_string(p.offset);
            return s + ": " + p.message + ">";
        });

    py::class_<CheckReport>(m, "CheckReport", "What kavro.check() found in a file.")
        .def_readonly("format", &CheckReport::format, "\"mzML\", \"mzXML\", \"MGF\", \"BTDX\", or \"\" when not known.")
        .def_readonly("gzip", &CheckReport::gzip, "Whether the file is gzip-compressed.")
        .def_readonly("problems", &CheckReport::problems,
                      "The problems (kavro.CheckProblem) in the order found, at most 100 per code.")
        .def_readonly("omitted_problems", &CheckReport::omittedProblems, "Problems past the cap of their code, counted only.")
        .def_property_readonly("checked", [](const CheckReport& r) {
            // A new dict is built on each access, so changing it in Python leaves the report
            // unchanged.
            py::dict d;
            for (const auto& [what, n] : r.checked)
                d[py::str(what)] = n;
            return d;
        }, "What was checked and how many, e.g. {\"spectra\": 5000, \"binary arrays\": 10000, ...}.")
        .def_property_readonly("has_errors", &CheckReport::hasErrors, "Whether any problem is an error.")
        .def("count", &CheckReport::count, py::arg("what"), "The count of a checked item; 0 when it was not counted.")
        .def("__bool__", [](const CheckReport& r) { return !r.hasErrors(); }, "True when no problem is an error.")
        .def("__repr__", [](const CheckReport& r) {
            // For example, format "mzML", gzip and one problem give "<kavro.CheckReport mzML gzip,
            // 1 problem>"; an empty format shows as "unknown format".
            const std::size_t n = r.problems.size();
            return "<kavro.CheckReport " + (r.format.empty() ? std::string("unknown format") : r.format) +
                   (r.gzip ? " gzip" : "") + ", " + std::to_string(n) + (n == 1 ? " problem" : " problems") + ">";
        });

    // progress defaults to None; checkFile passes it to withProgress unchanged.
    m.def("check_file", &checkFile, py::arg("path"), py::arg("progress") = py::none(),
          "Checks path (made by kavro.check) and returns a kavro.CheckReport.");
}

}  // namespace python
}  // namespace kavro
