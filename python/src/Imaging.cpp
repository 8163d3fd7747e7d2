// Imaging runs (imzML) on MsFile: the pixel of a spectrum, the image's geometry and ion
// images (MsFileReader::pixel, imageGeometry, ionImage).
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "Bindings.hpp"
#include "Errors.hpp"
#include "Position.hpp"
#include "Progress.hpp"
#include "XicArguments.hpp"

namespace kavro {
namespace python {

// Adds pixel(), image_info() and ion_image() to the MsFile class; the module argument is not used
// here.
void bindImaging(py::module_&, MsFileClass& file) {
    file.def(
        "pixel",
        [](const FilePtr& f, const Position& index) -> py::object {
            // The Position is resolved to one spectrum index before anything is read, and that
            // same i goes to readSpectrum and to pixel().
            const std::size_t i = f->spectrumIndex(index);
            const std::optional<summary::Pixel> p =
                f->readSpectrum(i, [&](const summary::MsFileReader& r) { return r.pixel(i); });
            // An empty optional means the scan states no pixel, so Python gets None rather than a
            // tuple of zeros.
            if (!p) return py::none();
            return py::make_tuple(p->x, p->y, p->z);
        },
        py::arg("index"), R"doc(The pixel of a spectrum of an imaging run (imzML).

Returns (x, y, z) as the spectrum's scan states them, counted from 1 (z is 0 when not
stated), or None when it states no pixel. index as for peaks().)doc");

    file.def(
        "image_info",
        [](const FilePtr& f) {
            // The geometry comes from the header through read(), and each field is copied under
            // its own key, so zeros and empty texts pass through unchanged.
            const summary::ImageGeometry g =
                f->read([&](const summary::MsFileReader& r) { return r.imageGeometry(); });
            py::dict d;
            d["width"] = g.width;
            d["height"] = g.height;
            d["pixel_size_x"] = g.pixelSizeX;
            d["pixel_size_y"] = g.pixelSizeY;
            d["max_dimension_x"] = g.maxDimensionX;
            d["max_dimension_y"] = g.maxDimensionY;
            d["storage"] = g.storage;
            d["scan_pattern"] = g.scanPattern;
            return d;
        },
        R"doc(The image of an imaging run as its scan settings state it: a dict of width and
height (pixel counts), pixel_size_x and pixel_size_y (micrometres), max_dimension_x and
max_dimension_y (micrometres), storage ("continuous", "processed" or "") and
scan_pattern (term names). Zeros and empty texts where the file states nothing.)doc");

    file.def(
        "ion_image",
        [](const FilePtr& f, py::object targetsIn, std::optional<double> ppm, std::optional<double> da,
           const std::string& mode, py::object progress) {
            // Tolerance, mode and targets are all converted before any reading starts, so a bad
            // argument raises before the file is touched.
            const summary::Tolerance tolerance = toleranceOf(ppm, da);
            const summary::XicMode how = xicModeOf(mode);
            const std::vector<double> targets = targetsOf(targetsIn);
            summary::IonImages images = withProgress(progress, [&](summary::Progress* p) {
                return f->read([&](const summary::MsFileReader& r) {
                    // summary::Cancelled and Python exceptions are rethrown unchanged, so
                    // withProgress can still map a cancellation to its Python exception; any other
                    // exception is wrapped by Failure::of together with the file's name.
                    try {
                        return r.ionImage(targets, tolerance, how, p);
                    } catch (const summary::Cancelled&) {
                        throw;
                    } catch (const py::builtin_exception&) {
                        throw;
                    } catch (...) {
                        throw Failure::of(std::current_exception(), f->name());
                    }
                });
            });
            // The shape is (targets, height, width) in row-major order, so each image fills
            // height*width consecutive doubles; for example, 2 targets on a 4-wide, 3-high image
            // give 24 cells, and target 1 starts at cell 12.
            py::array_t<double> out({static_cast<py::ssize_t>(targets.size()), static_cast<py::ssize_t>(images.height),
                                     static_cast<py::ssize_t>(images.width)});
            double* cells = out.mutable_data();
            // n is the number of pixels in one image, and each image is copied as one block at
            // offset k*n; when n is 0 the copy is skipped.
            const std::size_t n = images.width * images.height;
            for (std::size_t k = 0; k < images.images.size(); ++k)
                if (n) std::memcpy(cells + k * n, images.images[k].data(), n * sizeof(double));
            return out;
        },
        py::arg("targets"), py::kw_only(), py::arg("ppm") = py::none(), py::arg("da") = py::none(),
        py::arg("mode") = "sum", py::arg("progress") = py::none(),
        R"doc(Ion images of an imaging run (imzML) for many targets in one pass over the spectra.

targets and the windows (ppm, da, mode) as for xic(). Returns a float64 array of shape
(len(targets), height, width): images[t, y - 1, x - 1] is target t's value at pixel
(x, y); NaN where no spectrum lies. progress as for xic() while the spectra are read.)doc");
}

}  // namespace python
}  // namespace kavro
