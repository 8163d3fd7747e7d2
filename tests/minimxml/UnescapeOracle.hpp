// The five replace-all passes of entity decoding exactly as documented, as an oracle
// for the one-pass implementation.
#pragma once
#include <string>
#include <utility>

namespace kavro {
namespace minimxml {
namespace test {

inline std::string fivePasses(std::string s) {
    const std::pair<std::string, std::string> passes[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& pass : passes) {
        std::string out;
        std::size_t from = 0, at;
        while ((at = s.find(pass.first, from)) != std::string::npos) {
            out.append(s, from, at - from).append(pass.second);
            from = at + pass.first.size();
        }
        s = out.append(s, from, std::string::npos);
    }
    return s;
}

}  // namespace test
}  // namespace minimxml
}  // namespace kavro
