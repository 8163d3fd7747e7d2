// What every reader's list does with its index of entries: bounds-checked access, the
// id -> position map, the seek to an entry, the one way to report a failed allocation,
// and a cursor that shares the index. The lists keep their own vectors and maps; these
// work on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/model/MSData.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

// Entry position of index; throws std::out_of_range(message) when it is past the end.
template <class Identity>
const Identity& identityAt(const std::vector<Identity>& index, std::size_t position, const char* message) {
    if (position >= index.size()) throw std::out_of_range(message);
    return index[position];
}

// Position stored for id, or notFound when there is none.
inline std::size_t findId(const std::map<std::string, std::size_t>& idToIndex, const std::string& id,
                          std::size_t notFound) {
    auto it = idToIndex.find(id);
    return it == idToIndex.end() ? notFound : it->second;
}

// idToIndex rebuilt from the entries in order: a later duplicate id replaces an earlier one.
template <class Identity>
void mapIds(const std::vector<Identity>& index, std::map<std::string, std::size_t>& idToIndex) {
    idToIndex.clear();
    for (std::size_t k = 0; k < index.size(); ++k) idToIndex[index[k].id] = k;
}

// Clears is (an earlier parse that ran to the end leaves it failed) and seeks to offset;
// throws util::malformed_data_error(message) when the seek fails (an offset the file
// does not reach).
inline void seekTo(std::istream& is, std::int64_t offset, const char* message) {
    is.clear();
    is.seekg(offset);
    if (!is) throw util::malformed_data_error(message);
}

// Parses is with handler until the handler is done or the stream ends. Returns true when
// the stream ran out first: a file cut short, whose last element lost its rest. A last
// tag that the end of the stream cut off before its '>' (the parser hands it on, and
// sets eofbit) counts as that, and so does an error met at the end of the stream (the
// parser's own, or a handler's over a tag cut off); any other error, a failed
// allocation among them, propagates.
inline bool parseUntilCut(std::istream& is, minimxml::SAXParser::Handler& handler) {
    try {
        minimxml::SAXParser::parse(is, handler);
        return is.fail() || is.eof();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        if (!is.eof()) throw;
        return true;
    }
}

// A new default T; a failed allocation throws std::length_error(message) ("... Out of
// memory.", memory running out as the callers report it) instead of std::bad_alloc.
template <class T>
std::shared_ptr<T> makeOrRaise(const char* message) {
    try {
        return std::make_shared<T>();
    } catch (const std::bad_alloc&) {
        throw std::length_error(message);
    }
}

// A cursor (SpectrumList::cursor()) of a list whose state beside its source is `index`,
// found at open and never changed: a List(sibling, msd, index) over a sibling of `source`
// (util::InputSource::sibling), with the list-wide data processing dp; null when `source`
// has none.
template <class List, class Index>
SpectrumListPtr cursorOver(const util::InputSource& source, const MSData& msd,
                           const std::shared_ptr<const Index>& index, const DataProcessingPtr& dp) {
    std::shared_ptr<util::InputSource> sibling = source.sibling();
    if (!sibling) return nullptr;
    auto list = std::make_shared<List>(std::move(sibling), msd, index);
    list->setDataProcessingPtr(dp);
    return list;
}

}  // namespace msdata
}  // namespace kavro
