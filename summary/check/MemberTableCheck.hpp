// The table of members a self-indexed gzip mzML file carries in its first member's
// comment (util/gzip/gzip_member_table.hpp), held against the content: readers serve the
// spectra from the members it names when it has their form ("Head" up to the spectrum
// list's start tag, a member per spectrum named by its id's number, then "junk" or
// "tail"), so each such member must begin at its spectrum, inside the spectrum list.
#pragma once
#include <cstdint>
#include <vector>

#include "summary/check/CheckLog.hpp"
#include "summary/check/CheckedContent.hpp"
#include "summary/check/MzmlCheck.hpp"
#include "util/gzip/gzip_member_table.hpp"

namespace kavro {
namespace summary {

// Reports, as "member-table" problems, each entry of table that the content contradicts
// (errors) and a table that readers pass over for its form or its count (a warning).
// starts: where the file's first gzip members begin, as the content was inflated;
// rootEnd: just after the root element's end tag (-1 when it never closed).
void checkMemberTable(const util::GzipMemberTable& table, const std::vector<CheckedContent::MemberStart>& starts,
                      const MzmlCheck::SpectrumLayout& layout, std::int64_t rootEnd, CheckLog& log);

}  // namespace summary
}  // namespace kavro
