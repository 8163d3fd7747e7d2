// Replaces reference stubs (objects carrying only an id) by the document's own objects
// with that id, so that every reference shares the objects held in the MSData lists.
// A reference that is null or has an empty id is left alone. A reference to software or
// data processing whose id is not in the referent list stays a stub (provenance only);
// any other such reference (parameter groups, samples, instrument configurations, source
// files) throws util::malformed_data_error naming the type, the id and the list's ids.
#pragma once

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace msdata {

struct References {
    static void resolve(ParamContainer& paramContainer, const MSData& msd);
    static void resolve(Component& component, const MSData& msd);
    static void resolve(ComponentList& componentList, const MSData& msd);
    static void resolve(InstrumentConfiguration& instrumentConfiguration, const MSData& msd);
    static void resolve(ProcessingMethod& processingMethod, const MSData& msd);
    static void resolve(DataProcessing& dataProcessing, const MSData& msd);
    static void resolve(ScanSettings& scanSettings, const MSData& msd);
    static void resolve(BinaryDataArray& binaryDataArray, const MSData& msd);
    static void resolve(Precursor& precursor, const MSData& msd);
    static void resolve(Scan& scan, const MSData& msd);
    static void resolve(Spectrum& spectrum, const MSData& msd);
    static void resolve(Chromatogram& chromatogram, const MSData& msd);
    static void resolve(Run& run, const MSData& msd);
    // The whole document: groups (which may refer to groups), samples, instrument
    // configurations, data processings, scan settings, the run, and the spectra and
    // chromatograms of in-memory lists. Throws util::malformed_data_error when parameter
    // groups refer to each other in a cycle.
    static void resolve(MSData& msd);
};

}  // namespace msdata
}  // namespace kavro
