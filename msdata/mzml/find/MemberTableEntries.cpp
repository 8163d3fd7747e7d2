#include "msdata/mzml/find/MemberTableEntries.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/mzml/find/MemberTableChecks.hpp"
#include "util/errors.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"
#include "util/gzip/gzip_member_table.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace membertableentries {

namespace {

bool fits(const ListDocument& doc, Progress& progress, std::size_t k) {
    std::istream& is = *doc.is;
    SpectrumIdentity& entry = progress.entries[k];
    const std::int64_t member = entry.sourceFilePosition;
    is.clear();
    is.seekg(member);
    // The member's data begin, after white space, with a spectrum start tag.
    char head[256];
    is.read(head, sizeof head);
    const std::size_t got = static_cast<std::size_t>(is.gcount());
    std::size_t at = 0;
    while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
    static const std::string tagStart = "<spectrum";
    if (got < at + tagStart.size() + 1 || std::string(head + at, tagStart.size()) != tagStart) return false;
    const char after = head[at + tagStart.size()];
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r') return false;
    is.clear();
    is.seekg(member + static_cast<std::int64_t>(at));
    HandlerSpectrumTag tag;
    minimxml::SAXParser::parse(is, tag);
    if (!tag.isSpectrum || tag.index != k || util::trailingNumber(tag.id) != progress.slots[k]) return false;
    // The member holds that spectrum, whole, and nothing but spectra after it: no list or
    // root end, no comment left open, no other element.
    if (!membertable::holdsSpectra(is, member + static_cast<std::int64_t>(at), progress.memberEnds[k])) return false;
    is.clear();
    entry.id = tag.id;
    entry.spotID = tag.spotID;
    entry.sourceFilePosition = member + static_cast<std::int64_t>(at);
    if (tag.namesSourceFile) progress.namesSourceFile = true;
    return true;
}

}  // namespace

void take(const ListDocument& doc, Progress& progress) {
    const IO::SpectrumListStart& start = doc.start;
    if (!start.found || !start.count || *start.count == 0) return;
    const std::shared_ptr<const util::GzipMemberTable> table = doc.source->memberTable();
    if (!table) return;
    const std::vector<util::GzipMember>& members = table->members;
    // "Head" (the header, up to the spectrumList start tag), a member per spectrum named by
    // its id's number, then the rest ("junk" before the chromatograms, or "tail").
    std::size_t k = 1;
    std::vector<std::int64_t> slots;
    for (; k < members.size(); ++k) {
        const std::int64_t number = util::trailingNumber("=" + members[k].name);
        if (number < 0) break;
        slots.push_back(number);
    }
    bool fits = members.front().name == "Head" && k < members.size() &&
                (members[k].name == "junk" || members[k].name == "tail") && slots.size() == *start.count &&
                start.position < members[1].out;
    // The spectrum members lie inside the list: the header member ends right after the
    // list's start tag, and the member after them closes the list.
    try {
        fits = fits && membertable::headEndsAtListStart(*doc.is, start.position, members[1].out) &&
               membertable::closesList(*doc.is, members[k].out);
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        fits = false;  // no start tag to read there
    }
    doc.is->clear();
    if (!fits) {
        doc.source->dropMemberTable();
        return;
    }
    progress.fromTable = true;
    progress.entries.resize(slots.size());
    progress.checked.assign(slots.size(), 0);
    for (std::size_t e = 0; e < slots.size(); ++e) {
        progress.entries[e].index = e;
        progress.entries[e].sourceFilePosition = members[e + 1].out;
        progress.memberEnds.push_back(members[e + 2].out);
        progress.bySlot.emplace(slots[e], e);
    }
    progress.slots = std::move(slots);
}

bool check(const ListDocument& doc, Progress& progress, std::size_t k) {
    if (progress.checked[k]) return true;
    bool ok = false;
    try {
        ok = fits(doc, progress, k);
    } catch (const util::gzip_data_error&) {
        throw;  // the file's damage, whoever reads there
    } catch (const std::runtime_error&) {
        // Not a start tag to read: the scan decides what stands there.
    }
    if (ok) progress.checked[k] = 1;
    return ok;
}

}  // namespace membertableentries
}  // namespace find
}  // namespace msdata
}  // namespace kavro
