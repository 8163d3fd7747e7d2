/*
 * Turns id-only reference stubs throughout an MSData document into the shared objects held in the
 * document's own lists. Each reference is resolved by a linear search of the matching list by id.
 * Parameter groups, samples, instrument configurations and source files must be found or
 * resolution throws. Software and data-processing references are only replaced when found.
 * resolve(MSData) walks the tree top-down in a fixed order: groups, samples, instrument
 * configurations, data processings, scan settings, the run, then the lists' spectra and
 * chromatograms. The type-specific overloads each resolve their own references and then recurse
 * into the members that carry more.
 */
#include "msdata/model/References.hpp"

#include <sstream>
#include <unordered_set>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

// Name of a referent type as the failure message shows it.
template <typename T>
struct TypeName;
template <>
struct TypeName<ParamGroup> {
    static const char* get() { return "kavro::data::ParamGroup"; }
};
template <>
struct TypeName<Sample> {
    static const char* get() { return "kavro::msdata::Sample"; }
};
template <>
struct TypeName<Software> {
    static const char* get() { return "kavro::msdata::Software"; }
};
template <>
struct TypeName<InstrumentConfiguration> {
    static const char* get() { return "kavro::msdata::InstrumentConfiguration"; }
};
template <>
struct TypeName<DataProcessing> {
    static const char* get() { return "kavro::msdata::DataProcessing"; }
};
template <>
struct TypeName<SourceFile> {
    static const char* get() { return "kavro::msdata::SourceFile"; }
};

// Builds a message with the type, the missing id, the list's size and then one line per referent
// id, and throws it as malformed data.
template <typename T>
[[noreturn]] void failResolve(const std::string& id, const std::vector<std::shared_ptr<T>>& referents) {
    std::ostringstream msg;
    msg << "[References::resolve()] Failed to resolve reference.\n"
        << "  object type: " << TypeName<T>::get() << "\n"
        << "  reference id: " << id << "\n"
        << "  referent list: " << referents.size() << "\n";
    // A null referent prints as an empty line, so the number of listed lines still equals the
    // stated size.
    for (const std::shared_ptr<T>& r : referents) msg << "    " << (r ? r->id : std::string()) << "\n";
    throw util::malformed_data_error(msg.str());
}

// Replaces the stub reference by the referent with the same id; false when there is none.
template <typename T>
bool replaceByReferent(std::shared_ptr<T>& reference, const std::vector<std::shared_ptr<T>>& referents) {
    // The first referent with an equal id wins; null entries are skipped, so a list with a
    // duplicate id always yields its earlier entry.
    for (const std::shared_ptr<T>& r : referents) {
        if (r && r->id == reference->id) {
            // The reference now points at the document's own object, so every reference to that id
            // shares it.
            reference = r;
            return true;
        }
    }
    return false;
}

template <typename T>
void resolveReference(std::shared_ptr<T>& reference, const std::vector<std::shared_ptr<T>>& referents) {
    // A missing reference or one without an id is not an error; it stays as it is.
    if (!reference || reference->id.empty()) return;
    if (!replaceByReferent(reference, referents)) failResolve(reference->id, referents);
}

// Provenance (software, data processing): a reference to an id the document never
// declares stays an id-only stub, since reading needs nothing from it.
template <typename T>
void resolveProvenance(std::shared_ptr<T>& reference, const std::vector<std::shared_ptr<T>>& referents) {
    // The result is ignored on purpose, so an unknown software or data-processing id leaves the
    // stub in place instead of throwing.
    if (reference && !reference->id.empty()) replaceByReferent(reference, referents);
}

template <typename T>
void resolveReferences(std::vector<std::shared_ptr<T>>& references, const std::vector<std::shared_ptr<T>>& referents) {
    for (std::shared_ptr<T>& r : references) resolveReference(r, referents);
}

// True when target, or a group it refers to (recursively), is the container at owner.
bool reaches(const ParamGroup* target, const ParamContainer* owner, std::unordered_set<const ParamGroup*>& seen) {
    // Compares addresses through the common base, since owner is the referring group seen as a
    // ParamContainer.
    if (static_cast<const ParamContainer*>(target) == owner) return true;
    // Each group is visited once per search, so a cycle that does not include owner cannot recurse
    // forever; a revisit counts as not reaching.
    if (!seen.insert(target).second) return false;
    for (const ParamGroupPtr& g : target->paramGroupPtrs) {
        if (g && reaches(g.get(), owner, seen)) return true;
    }
    return false;
}

// Resolves the group references of a parameter group, refusing any that would make the
// group reach itself: lookups through such a cycle would never end.
void resolveGroupOfGroups(ParamGroup& group, const MSData& msd) {
    // Example: A refers to B and B refers to A. Resolving A's reference gives B, whose reference
    // is still A's stub, a different object, so A→B is accepted. Resolving B's reference then
    // gives A, which now reaches B, and this throws.
    for (ParamGroupPtr& ref : group.paramGroupPtrs) {
        // Resolves into a copy, so the group's own reference changes only after the cycle check
        // passes, and ref->id still names the stub's id for the message.
        ParamGroupPtr target = ref;
        // An id missing from the group list throws here, through failResolve.
        resolveReference(target, msd.paramGroupPtrs);
        std::unordered_set<const ParamGroup*> seen;
        if (target && reaches(target.get(), &group, seen))
            throw util::malformed_data_error("[References::resolve()] Cyclic reference between parameter groups.\n"
                                             "  object type: " + std::string(TypeName<ParamGroup>::get()) + "\n"
                                             "  reference id: " + ref->id + "\n"
                                             "  referring group: " + group.id + "\n");
        ref = target;
    }
}

// Source files live in the file description, not in a top-level list of the document.
const std::vector<SourceFilePtr>& sourceFiles(const MSData& msd) { return msd.fileDescription.sourceFilePtrs; }

}  // namespace

// Resolves only the container's own group references; members of derived types are handled by the
// overloads that take those types.
void References::resolve(ParamContainer& paramContainer, const MSData& msd) {
    resolveReferences(paramContainer.paramGroupPtrs, msd.paramGroupPtrs);
}

void References::resolve(Component& component, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(component), msd);
}

void References::resolve(ComponentList& componentList, const MSData& msd) {
    for (Component& c : componentList) resolve(c, msd);
}

void References::resolve(InstrumentConfiguration& instrumentConfiguration, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(instrumentConfiguration), msd);
    resolve(instrumentConfiguration.componentList, msd);
    // Software stays a stub when it is not declared in the document.
    resolveProvenance(instrumentConfiguration.softwarePtr, msd.softwarePtrs);
}

void References::resolve(ProcessingMethod& processingMethod, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(processingMethod), msd);
    resolveProvenance(processingMethod.softwarePtr, msd.softwarePtrs);
}

void References::resolve(DataProcessing& dataProcessing, const MSData& msd) {
    for (ProcessingMethod& m : dataProcessing.processingMethods) resolve(m, msd);
}

void References::resolve(ScanSettings& scanSettings, const MSData& msd) {
    // Scan-setting source files must resolve, while each target contributes only its group
    // references.
    resolveReferences(scanSettings.sourceFilePtrs, sourceFiles(msd));
    for (Target& t : scanSettings.targets) resolve(static_cast<ParamContainer&>(t), msd);
}

void References::resolve(BinaryDataArray& binaryDataArray, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(binaryDataArray), msd);
    resolveProvenance(binaryDataArray.dataProcessingPtr, msd.dataProcessingPtrs);
}

void References::resolve(Precursor& precursor, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(precursor), msd);
    resolveReference(precursor.sourceFilePtr, sourceFiles(msd));
    resolve(static_cast<ParamContainer&>(precursor.isolationWindow), msd);
    for (SelectedIon& ion : precursor.selectedIons) resolve(static_cast<ParamContainer&>(ion), msd);
    resolve(static_cast<ParamContainer&>(precursor.activation), msd);
}

void References::resolve(Scan& scan, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(scan), msd);
    // A scan without its own configuration takes the run's default. Because the run is resolved
    // before the spectra, this is already the list's object, and re-resolving finds that same
    // object.
    if (!scan.instrumentConfigurationPtr) scan.instrumentConfigurationPtr = msd.run.defaultInstrumentConfigurationPtr;
    resolveReference(scan.instrumentConfigurationPtr, msd.instrumentConfigurationPtrs);
    for (ScanWindow& w : scan.scanWindows) resolve(static_cast<ParamContainer&>(w), msd);
}

void References::resolve(Spectrum& spectrum, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(spectrum), msd);
    resolveProvenance(spectrum.dataProcessingPtr, msd.dataProcessingPtrs);
    resolveReference(spectrum.sourceFilePtr, sourceFiles(msd));
    resolve(static_cast<ParamContainer&>(spectrum.scanList), msd);
    for (Scan& s : spectrum.scanList.scans) resolve(s, msd);
    for (Precursor& p : spectrum.precursors) resolve(p, msd);
    // A product carries no parameters of its own; only its isolation window can refer to groups.
    for (Product& p : spectrum.products) resolve(static_cast<ParamContainer&>(p.isolationWindow), msd);
    for (BinaryDataArrayPtr& a : spectrum.binaryDataArrayPtrs) {
        // Null array entries are skipped.
        if (a) resolve(*a, msd);
    }
}

void References::resolve(Chromatogram& chromatogram, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(chromatogram), msd);
    resolveProvenance(chromatogram.dataProcessingPtr, msd.dataProcessingPtrs);
    for (BinaryDataArrayPtr& a : chromatogram.binaryDataArrayPtrs) {
        if (a) resolve(*a, msd);
    }
}

void References::resolve(Run& run, const MSData& msd) {
    resolve(static_cast<ParamContainer&>(run), msd);
    resolveReference(run.defaultInstrumentConfigurationPtr, msd.instrumentConfigurationPtrs);
    resolveReference(run.samplePtr, msd.samplePtrs);
    resolveReference(run.defaultSourceFilePtr, sourceFiles(msd));
}

void References::resolve(MSData& msd) {
    // Groups come first, so a cyclic group is refused before any other container is linked to it.
    for (const ParamGroupPtr& g : msd.paramGroupPtrs) {
        if (g) resolveGroupOfGroups(*g, msd);
    }
    for (const SamplePtr& s : msd.samplePtrs) {
        if (s) resolve(static_cast<ParamContainer&>(*s), msd);
    }
    for (const InstrumentConfigurationPtr& ic : msd.instrumentConfigurationPtrs) {
        if (ic) resolve(*ic, msd);
    }
    for (const DataProcessingPtr& dp : msd.dataProcessingPtrs) {
        if (dp) resolve(*dp, msd);
    }
    for (const ScanSettingsPtr& ss : msd.scanSettingsPtrs) {
        if (ss) resolve(*ss, msd);
    }
    // The run must be resolved before the spectra, since scans copy its default instrument
    // configuration.
    resolve(msd.run, msd);

    // Spectra and chromatograms are resolved by their own lists; a document without a list skips
    // that step.
    if (msd.run.spectrumListPtr) msd.run.spectrumListPtr->resolveReferences(msd);
    if (msd.run.chromatogramListPtr) msd.run.chromatogramListPtr->resolveReferences(msd);
}

}  // namespace msdata
}  // namespace kavro
