/*
 * Holds a gzip member table against where the inflated content really has its gzip members and its
 * spectra. It first decides whether the table has the form readers use and whether its count of
 * numbered entries matches the count the spectrum list declares; when either fails it logs one
 * warning and stops. Otherwise it maps each entry to the content offset of its member through
 * starts, skipping entries whose stored header position disagrees. Then it checks where "Head"
 * ends, where each spectrum's member lands and whether its number matches the id, and where the
 * member after the spectra begins. Each problem is logged under one code.
 */
#include "summary/check/MemberTableCheck.hpp"

#include <algorithm>
#include <string>

#include "minimxml/MarkupText.hpp"
#include "summary/check/StoredOffset.hpp"

namespace kavro {
namespace summary {

using namespace std::string_literals;

namespace {

// The single code every problem of this check is logged under.
const char* const kCode = "member-table";

// Where content offset `at` lies, for a message: at a spectrum, or what it is not.
std::string whereIs(std::int64_t at, const MzmlCheck::SpectrumLayout& layout, std::int64_t rootEnd) {
    // The tests run from the outside in. A rootEnd of -1, a root that never closed, makes nothing
    // count as after it. An offset equal to listStart, the list's own start tag, counts as before
    // the list.
    if (rootEnd >= 0 && at >= rootEnd) return "after the root element, which ends at byte " + std::to_string(rootEnd);
    if (layout.listStart < 0) return "in a document without a spectrum list";
    if (at <= layout.listStart)
        return "before the spectrum list, whose start tag is at byte " + std::to_string(layout.listStart);
    if (layout.listEnd >= 0 && at > layout.listEnd)
        return "after the spectrum list, whose end tag is at byte " + std::to_string(layout.listEnd);
    // The spectrum it leads to, if any: the first one beginning at or after it.
    const auto next = std::lower_bound(layout.offsets.begin(), layout.offsets.end(), at);
    // lower_bound finds the first spectrum offset at or after `at`, which needs layout.offsets in
    // ascending order. landing then decides whether `at` is that spectrum's tag or lies in the
    // blanks before it that begin at blankFrom; otherwise the offset falls between spectra.
    if (next != layout.offsets.end()) {
        const std::size_t j = static_cast<std::size_t>(next - layout.offsets.begin());
        if (landing(at, layout.offsets[j], layout.blankFrom[j]) != Landing::Elsewhere)
            return "at spectrum " + std::to_string(j) + " (\"" + layout.ids[j] + "\")";
    }
    return "inside the spectrum list where no spectrum begins (inside an element or a comment)";
}

// shownName prepares the member's stored name for display in the message.
std::string entryText(std::size_t k, const util::GzipMember& m) {
    return "entry " + std::to_string(k) + " (\"" + minimxml::shownName(m.name) + "\") of the gzip member table";
}

}  // namespace

void checkMemberTable(const util::GzipMemberTable& table, const std::vector<CheckedContent::MemberStart>& starts,
                      const MzmlCheck::SpectrumLayout& layout, std::int64_t rootEnd, CheckLog& log) {
    const std::vector<util::GzipMember>& members = table.members;
    // An empty table or one with a single entry is neither counted nor checked.
    if (members.size() < 2) return;
    log.count("member table entries", static_cast<std::int64_t>(members.size()));
    // The form readers take: "Head", the spectra by number, then "junk" or "tail".
    std::size_t tail = 1;
    while (tail < members.size() && util::trailingNumber("=" + members[tail].name) >= 0) ++tail;
    // tail stops at the first entry after "Head" whose name does not read as a number, or at the
    // table's end. Example: Head, 0, 1, 2, tail gives tail = 4 and slots = 3.
    const std::size_t slots = tail - 1;
    // tail < members.size() requires a closing entry to exist, and that entry must be named "junk"
    // or "tail".
    const bool form = members.front().name == "Head" && tail < members.size() &&
                      (members[tail].name == "junk" || members[tail].name == "tail");
    if (!form) {
        log.add(kCode, CheckSeverity::Warning,
                "the gzip member table (" + std::to_string(members.size()) +
                    " entries) is not in the form readers use (\"Head\", a member per spectrum named by its number, "
                    "then \"junk\" or \"tail\"): readers pass over it",
                -1);
        return;
    }
    // A list that declares no count (-1) also makes readers pass over the table, with the same
    // warning.
    if (layout.declared < 0 || static_cast<std::int64_t>(slots) != layout.declared) {
        log.add(kCode, CheckSeverity::Warning,
                "the gzip member table lists " + std::to_string(slots) + " spectra, but the spectrum list declares " +
                    (layout.declared < 0 ? "no count"s : std::to_string(layout.declared)) + ": readers pass over it",
                layout.listStart);
        return;
    }
    // Where each entry's member begins in the content: the members follow each other from
    // the first, so entry k is the file's member k + 1.
    std::vector<std::int64_t> out(members.size(), -1);
    // Entries that cannot be matched keep -1 in out and are skipped by the checks below. Once the
    // file runs out of members, the loop stops and the remaining entries stay -1.
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (k >= starts.size()) {
            log.add(kCode, CheckSeverity::Error,
                    entryText(k, members[k]) + " names the member at byte " + std::to_string(members[k].header) +
                        ", but the file holds only " + std::to_string(starts.size()) + " gzip members",
                    -1);
            break;
        }
        if (starts[k].raw != members[k].header) {
            log.add(kCode, CheckSeverity::Error,
                    entryText(k, members[k]) + " names the member at byte " + std::to_string(members[k].header) +
                        ", but gzip member " + std::to_string(k + 1) + " begins at byte " + std::to_string(starts[k].raw),
                    -1);
            continue;
        }
        // out[k] is a content offset. out[1], where entry 1's member begins, is therefore where
        // "Head" ends, which the following check requires to lie past the spectrum list's start
        // tag.
        out[k] = starts[k].out;
    }
    // "Head" holds the start of the spectrum list and ends before its first spectrum.
    if (out[1] >= 0 && (layout.listStart < 0 || out[1] <= layout.listStart))
        log.add(kCode, CheckSeverity::Error,
                "the \"Head\" member of the gzip member table ends at byte " + std::to_string(out[1]) +
                    (layout.listStart < 0 ? ", and the document has no spectrum list"s
                                          : ", without the spectrum list's start tag at byte " +
                                                std::to_string(layout.listStart)),
                out[1]);
    // Each spectrum's member begins at that spectrum, whose id ends with the entry's number.
    for (std::size_t e = 0; e < slots; ++e) {
        // Entry e + 1 belongs to spectrum e, since entry 0 is "Head".
        const util::GzipMember& m = members[e + 1];
        const std::int64_t at = out[e + 1];
        // Entries already reported as not matching a gzip member are not checked further.
        if (at < 0) continue;
        const std::string entry = entryText(e + 1, m) + ", for spectrum " + std::to_string(e);
        // slots equals the declared count, which may exceed the spectra actually present; those
        // extra entries are reported with where their offset lies.
        if (e >= layout.offsets.size()) {
            log.add(kCode, CheckSeverity::Error,
                    entry + ", names the member at content byte " + std::to_string(at) + ", " +
                        whereIs(at, layout, rootEnd) + "; the spectrum list holds only " +
                        std::to_string(layout.offsets.size()) + " spectra",
                    at, static_cast<std::int64_t>(e));
            continue;
        }
        const std::string& id = layout.ids[e];
        // landing accepts a member starting exactly at the spectrum's tag or in the blanks just
        // before it; any other place is reported, with whereIs saying where it lies.
        if (landing(at, layout.offsets[e], layout.blankFrom[e]) == Landing::Elsewhere) {
            log.add(kCode, CheckSeverity::Error,
                    entry + " (\"" + id + "\", at byte " + std::to_string(layout.offsets[e]) +
                        "), names the member at content byte " + std::to_string(at) + ", " +
                        whereIs(at, layout, rootEnd),
                    at, static_cast<std::int64_t>(e), id);
        } else if (util::trailingNumber(id) != util::trailingNumber("=" + m.name)) {
            // The entry's name is read with "=" prepended, as when counting the numbered entries,
            // so it is compared in the same way as the id's trailing number.
            log.add(kCode, CheckSeverity::Error,
                    entry + " (\"" + id + "\"), names a spectrum whose id does not end with the entry's number", at,
                    static_cast<std::int64_t>(e), id);
        }
    }
    // The member after the spectra begins after the last one and closes the list.
    const std::int64_t at = out[tail];
    // The check also needs spectra and a known end of the last one. A listEnd of -1 drops the
    // upper bound, so only a start before the last spectrum's end is reported.
    if (at >= 0 && !layout.offsets.empty() && layout.lastEnd >= 0 &&
        (at < layout.lastEnd || (layout.listEnd >= 0 && at > layout.listEnd)))
        log.add(kCode, CheckSeverity::Error,
                entryText(tail, members[tail]) + ", the member after the spectra, begins at content byte " +
                    std::to_string(at) + ", but the last spectrum ends at byte " + std::to_string(layout.lastEnd) +
                    " and the spectrum list at byte " + std::to_string(layout.listEnd),
                at);
}

}  // namespace summary
}  // namespace kavro
