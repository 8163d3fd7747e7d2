/*
 * Repeats, for one spectrum or chromatogram, the number conversions the readers perform when they
 * serve it, and collects each conversion that throws as a ValueFault instead of letting it escape.
 * Faults wraps the output vector: convert, time and id each try one conversion and append a fault
 * on failure, with out-of-memory passed on. spectrumValueFaults and chromatogramValueFaults walk
 * the terms in a fixed order, so faults come out in that order. isConvertedTerm answers from
 * kConverted through a bitset built once, and describe turns a fault into the wording used in
 * reports.
 */
#include "summary/check/ValueCheck.hpp"

#include <bitset>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "summary/values/IonMobility.hpp"
#include "summary/values/ScanNumber.hpp"

namespace kavro {
namespace summary {

using namespace cv;

namespace {

// Holds a reference to the caller's vector, so it must not outlive it; each failed conversion
// appends one fault.
class Faults {
public:
    explicit Faults(std::vector<ValueFault>& out) : out_(out) {}

    // Converts c as the readers do (valueAs<T>, or timeInSeconds for a time); records a
    // failure at place. Returns the value, 0 when absent or failed.
    template <typename T>
    T convert(const data::CVParam& c, ValueFault::Place place, std::size_t precursor = 0, std::size_t ion = 0) {
        // An empty param returns T() with no fault, the same value a failed conversion returns, so
        // callers cannot tell the two apart by the result alone; spectrumValueFaults compares
        // out.size() for that.
        if (c.empty()) return T();
        try {
            return c.valueAs<T>();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // whole is set for integral T, so the report says "whole number" after convert<int>
            // and "number" after convert<double>.
            add(c, place, precursor, ion, std::is_integral<T>::value, e.what());
            return T();
        }
    }

    void time(const data::CVParam& c, ValueFault::Place place) {
        if (c.empty()) return;
        try {
            (void)c.timeInSeconds();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            add(c, place, 0, 0, false, e.what());
        }
    }

    void id(const std::string& id, CVID nativeIdFormat, std::size_t index) {
        try {
            (void)scanNumber(nativeIdFormat, id, index, DamagedId::Throw);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            ValueFault f;
            f.place = ValueFault::Id;
            f.value = id;
            f.whole = true;
            f.error = e.what();
            out_.push_back(std::move(f));
        }
    }

private:
    void add(const data::CVParam& c, ValueFault::Place place, std::size_t precursor, std::size_t ion, bool whole,
             const char* error) {
        ValueFault f;
        f.place = place;
        f.precursor = precursor;
        f.ion = ion;
        f.term = c.cvid;
        f.value = c.value;
        f.whole = whole;
        f.error = error;
        out_.push_back(std::move(f));
    }

    std::vector<ValueFault>& out_;
};

bool isIonMobilityTerm(CVID cvid) {
    return cvid == MS_ion_mobility_drift_time || cvid == MS_inverse_reduced_ion_mobility ||
           cvid == MS_FAIMS_compensation_voltage;
}

// The first ion mobility term of p itself, as summary::ionMobility() takes it; null when none.
const data::CVParam* ionMobilityTerm(const data::ParamContainer& p) {
    // Returns the first matching term in p's own cvParams in stored order, so with a FAIMS voltage
    // listed before a drift time, the FAIMS term is the one checked.
    for (const data::CVParam& c : p.cvParams)
        if (isIonMobilityTerm(c.cvid)) return &c;
    return nullptr;
}

std::string termName(CVID cvid) {
    try {
        // A term whose name lookup throws falls back to "MS:" plus the CVID's integer.
        return data::CVParam(cvid).name();
    } catch (const std::exception&) {
        return "MS:" + std::to_string(static_cast<int>(cvid));
    }
}

// Every term converted below.
const CVID kConverted[] = {MS_ms_level,
                           MS_total_ion_current,
                           MS_base_peak_m_z,
                           MS_base_peak_intensity,
                           MS_ionization_energy,
                           MS_lowest_observed_m_z,
                           MS_highest_observed_m_z,
                           MS_scan_start_time,
                           MS_ion_mobility_drift_time,
                           MS_inverse_reduced_ion_mobility,
                           MS_FAIMS_compensation_voltage,
                           MS_collision_energy,
                           MS_isolation_window_target_m_z,
                           MS_isolation_window_lower_offset,
                           MS_isolation_window_upper_offset,
                           MS_selected_ion_m_z,
                           MS_m_z,
                           MS_charge_state,
                           MS_peak_intensity};

}  // namespace

bool isConvertedTerm(CVID term) {
    // The terms are MS terms below MS:1004096: one bit each.
    constexpr int kFirst = 1000000, kBits = 4096;
    // Built once, on the first call, from kConverted; a term converted below but missing from
    // kConverted answers false.
    static const std::bitset<kBits> converted = [] {
        std::bitset<kBits> b;
        for (CVID t : kConverted) {
            const int k = static_cast<int>(t) - kFirst;
            if (k >= 0 && k < kBits) b.set(static_cast<std::size_t>(k));
        }
        return b;
    }();
    // A term maps to bit term - 1000000; anything below 1000000 or at 1004096 and above is false,
    // as is any kConverted entry outside that range, which never sets a bit.
    const int k = static_cast<int>(term) - kFirst;
    return k >= 0 && k < kBits && converted[static_cast<std::size_t>(k)];
}

std::string ValueFault::describe() const {
    const std::string quoted = "\"" + value + "\"";
    // Positions are stored from 0 and shown from 1: precursor 0 with ion 1 reads as "selected ion
    // 2 of precursor 1".
    const std::string p = "precursor " + std::to_string(precursor + 1);
    switch (place) {
    case Spectrum: return "the " + termName(term) + " " + quoted + " of the spectrum";
    case Scan: return "the " + termName(term) + " " + quoted + " of the spectrum's scan";
    case Activation: return "the " + termName(term) + " " + quoted + " of the activation of " + p;
    case IsolationWindow: return "the " + termName(term) + " " + quoted + " of the isolation window of " + p;
    case SelectedIon:
        return "the " + termName(term) + " " + quoted + " of selected ion " + std::to_string(ion + 1) + " of " + p;
    case Id: return "the scan number in the id " + quoted;
    case ChromatogramPrecursor: return "the " + termName(term) + " " + quoted + " of the chromatogram's precursor";
    case ChromatogramProduct: return "the " + termName(term) + " " + quoted + " of the chromatogram's product";
    }
    // Reached only for a place value outside the enum, where the quoted text alone is returned.
    return quoted;
}

std::vector<ValueFault> spectrumValueFaults(const msdata::Spectrum& s, CVID nativeIdFormat) {
    std::vector<ValueFault> out;
    Faults faults(out);
    // The id is checked first, so an id fault leads the list.
    faults.id(s.id, nativeIdFormat, s.index);
    // The header values the readers serve (MsFileReader's summary, the scan-reader records,
    // the time index).
    faults.convert<int>(s.cvParam(MS_ms_level), ValueFault::Spectrum);
    for (CVID term : {MS_total_ion_current, MS_base_peak_m_z, MS_base_peak_intensity, MS_ionization_energy,
                      MS_lowest_observed_m_z, MS_highest_observed_m_z})
        faults.convert<double>(s.cvParam(term), ValueFault::Spectrum);
    // Only the first scan is looked at, for its start time and, when the spectrum itself has no
    // ion mobility term, for the scan's.
    const msdata::Scan* scan = s.scanList.scans.empty() ? nullptr : &s.scanList.scans.front();
    if (scan) faults.time(scan->cvParam(MS_scan_start_time), ValueFault::Scan);
    // Ion mobility: the spectrum's first term, else its scan's.
    if (const data::CVParam* m = ionMobilityTerm(s))
        faults.convert<double>(*m, ValueFault::Spectrum);
    else if (const data::CVParam* m = scan ? ionMobilityTerm(*scan) : nullptr)
        faults.convert<double>(*m, ValueFault::Scan);
    // Every precursor with every selected ion.
    for (std::size_t k = 0; k < s.precursors.size(); ++k) {
        const msdata::Precursor& p = s.precursors[k];
        // Each precursor's faults carry k, and each selected ion's carry k and j, so that describe
        // can name them.
        faults.convert<double>(p.activation.cvParam(MS_collision_energy), ValueFault::Activation, k);
        for (CVID term : {MS_isolation_window_target_m_z, MS_isolation_window_lower_offset,
                          MS_isolation_window_upper_offset})
            faults.convert<double>(p.isolationWindow.cvParam(term), ValueFault::IsolationWindow, k);
        for (std::size_t j = 0; j < p.selectedIons.size(); ++j) {
            const msdata::SelectedIon& ion = p.selectedIons[j];
            // The m/z term stands in for a selected ion m/z that is absent or 0.
            const std::size_t before = out.size();
            // before marks the vector's size so that a failed selected ion m/z can be told from a
            // value of 0.
            const double mz = faults.convert<double>(ion.cvParam(MS_selected_ion_m_z), ValueFault::SelectedIon, k, j);
            // The m/z term is converted only when the selected ion m/z is empty or gives 0 without
            // a fault; when the selected ion m/z itself failed, its fault stands alone.
            if (mz == 0 && out.size() == before)
                faults.convert<double>(ion.cvParam(MS_m_z), ValueFault::SelectedIon, k, j);
            faults.convert<int>(ion.cvParam(MS_charge_state), ValueFault::SelectedIon, k, j);
            faults.convert<double>(ion.cvParam(MS_peak_intensity), ValueFault::SelectedIon, k, j);
        }
    }
    return out;
}

std::vector<ValueFault> chromatogramValueFaults(const msdata::Chromatogram& c) {
    std::vector<ValueFault> out;
    Faults faults(out);
    // A chromatogram has only its precursor and product target m/z checked, each under its own
    // Place.
    faults.convert<double>(c.precursor.isolationWindow.cvParam(MS_isolation_window_target_m_z),
                           ValueFault::ChromatogramPrecursor);
    faults.convert<double>(c.product.isolationWindow.cvParam(MS_isolation_window_target_m_z),
                           ValueFault::ChromatogramProduct);
    return out;
}

}  // namespace summary
}  // namespace kavro
