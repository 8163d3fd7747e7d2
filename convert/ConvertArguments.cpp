/*
 * Turns the arguments of the convert command into a ConvertCommand. parseConvertArguments walks
 * the arguments once and gathers the two file names, the writer choices (compression, float width,
 * gzip form, overwrite) and a SpectrumFilter. It then checks the rules that span several arguments
 * and fills in the encoding and output form. Small helpers split comma lists, read whole and real
 * numbers strictly and cut FROM-TO ranges, and every failure becomes std::invalid_argument.
 * parseWriterOptions reuses the same parser, so both paths accept and reject the writer options
 * alike.
 */
#include "convert/ConvertArguments.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kavro {
namespace convert {

namespace {

// Every parse failure ends here, so callers see only std::invalid_argument.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument(what); }

// Empty pieces are kept: "1,,2" gives "1", "", "2", and "" gives one empty piece, which integer
// then rejects.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// errno is cleared first so that only an overflow (ERANGE) of this call is seen; a non-null *end
// means trailing characters, so "12x" and "12 " fail while strtoll still skips leading spaces.
long long integer(const std::string& text, const std::string& option) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno) bad(option + ": \"" + text + "\" is not a whole number");
    return v;
}

// Besides trailing characters and overflow, "inf" and "nan", which strtod accepts, are refused by
// the isfinite test.
double real(const std::string& text, const std::string& option) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || errno || !std::isfinite(v)) bad(option + ": \"" + text + "\" is not a number");
    return v;
}

// "FROM-TO" with either end left out; a leading '-' of FROM would be ambiguous, so
// negative values are not taken.
void range(const std::string& text, const std::string& option, std::string& from, std::string& to) {
    // Exactly one dash: "10-20" gives "10" and "20", "10-" leaves TO empty, and "-" alone or
    // "-5-10" are refused.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos || text == "-")
        bad(option + ": \"" + text + "\" is not FROM-TO");
    from = text.substr(0, dash);
    to = text.substr(dash + 1);
}

}  // namespace

const char* convertUsage() {
    return "IN OUT [--compression none|zlib|zstd|zstd-shuffle|zstd-dict|numpress|numpress-zstd] [--float 32|64]\n"
           "       [--gzip|--indexed-gzip] [--ms-level 1,2] [--rt FROM-TO] [--index FROM-TO] [--scans N,N-M]\n"
           "       [--id ID]... [--force]";
}

msdata::WriterOptions parseWriterOptions(const std::vector<std::string>& args) {
    // The two "-" entries fill the IN and OUT places so that the file count check of
    // parseConvertArguments passes.
    std::vector<std::string> all = {"-", "-"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--compression" || a == "--float") {
            all.push_back(a);
            // A missing value is not pushed, so the parser below reports that the option needs a
            // value.
            if (i + 1 < args.size()) all.push_back(args[++i]);
        } else if (a == "--gzip" || a == "--indexed-gzip" || a == "--force") {
            all.push_back(a);
        } else {
            bad("\"" + a + "\" is no writer option");
        }
    }
    // Only the writer part is returned; the placeholder files and the empty filter are dropped.
    return parseConvertArguments(all).options.writer;
}

ConvertCommand parseConvertArguments(const std::vector<std::string>& args) {
    ConvertCommand c;
    std::vector<std::string> files;
    bool gzip = false, indexedGzip = false;
    // 0 leaves the float width as the named encoding sets it; --float sets 32 or 64.
    int floatBits = 0;
    std::string compression = "zlib";
    SpectrumFilter& f = c.options.filter;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i past the value, so the loop's own ++i goes on to the next argument; a trailing
        // option with no value throws.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) bad(a + " needs a value");
            return args[++i];
        };
        if (a == "--compression") {
            // The name is not checked here; EncodingOptions::named interprets it after the loop.
            compression = value();
        } else if (a == "--float") {
            const std::string& v = value();
            if (v != "32" && v != "64") bad("--float: \"" + v + "\" is not 32 or 64");
            floatBits = v == "32" ? 32 : 64;
        } else if (a == "--gzip") {
            gzip = true;
        } else if (a == "--indexed-gzip") {
            indexedGzip = true;
        } else if (a == "--force") {
            c.options.writer.overwrite = true;
        } else if (a == "--ms-level") {
            // "1,2" adds levels 1 and 2; each must lie in 0..1000, and repeated --ms-level options
            // add to the list.
            for (const std::string& level : split(value(), ',')) {
                const long long l = integer(level, a);
                if (l < 0 || l > 1000) bad(a + ": " + level + " is no MS level");
                f.msLevels.push_back(static_cast<int>(l));
            }
        } else if (a == "--rt") {
            std::string from, to;
            range(value(), a, from, to);
            // An empty end leaves that bound unset: "--rt -120" sets only toSeconds, to 120.
            if (!from.empty()) f.fromSeconds = real(from, a);
            if (!to.empty()) f.toSeconds = real(to, a);
        } else if (a == "--index") {
            std::string from, to;
            range(value(), a, from, to);
            if (!from.empty()) f.first = static_cast<std::size_t>(std::max(0LL, integer(from, a)));
            if (!to.empty()) {
                const long long last = integer(to, a);
                if (last < 0) bad(a + ": " + to + " is no position");
                f.last = static_cast<std::size_t>(last);
            }
        } else if (a == "--scans") {
            for (const std::string& piece : split(value(), ',')) {
                // The search starts at index 1 so a leading minus belongs to the number: "5-7"
                // adds 5, 6 and 7, and "-3" adds -3 alone.
                const std::size_t dash = piece.find('-', 1);
                const long long from = integer(piece.substr(0, dash), a);
                const long long to = dash == std::string::npos ? from : integer(piece.substr(dash + 1), a);
                // At most 10,000,001 numbers per piece, since each one is stored.
                if (to < from || to - from > 10000000) bad(a + ": \"" + piece + "\" is not a range of scan numbers");
                for (long long n = from; n <= to; ++n) f.scanNumbers.push_back(static_cast<int>(n));
            }
        } else if (a == "--id") {
            f.ids.push_back(value());
        } else if (a.size() > 1 && a[0] == '-' && a.compare(0, 2, "--") == 0) {
            bad("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    // The first file given is the input and the second is the output, wherever the options fall
    // between them.
    if (files.size() != 2) bad("give an input and an output file");
    if (gzip && indexedGzip) bad("--gzip and --indexed-gzip exclude each other");
    c.input = files[0];
    c.output = files[1];
    c.options.writer.encoding = msdata::EncodingOptions::named(compression);
    // Every array kind gets the same width, so a width the named encoding set is replaced here, 0
    // included.
    for (msdata::ArrayEncoding* e : {&c.options.writer.encoding.mz, &c.options.writer.encoding.intensity,
                                     &c.options.writer.encoding.time, &c.options.writer.encoding.other})
        e->floatBits = floatBits;
    c.options.writer.form = indexedGzip ? msdata::OutputForm::IndexedGzip
                            : gzip      ? msdata::OutputForm::Gzip
                                        : msdata::OutputForm::Plain;
    // These checks run after the loop because the ends may come from separate options. A later
    // --index or --rt replaces only the ends it gives.
    if (f.first && f.last && *f.last < *f.first) bad("--index: the range is empty");
    if (f.fromSeconds && f.toSeconds && *f.toSeconds < *f.fromSeconds) bad("--rt: the range is empty");
    return c;
}

}  // namespace convert
}  // namespace kavro
