/*
 * Sorts a captured C++ exception into a Failure by rethrowing it and catching it by class, then
 * turns a NotReadable failure with a known reason into the errno value and words the bindings'
 * open APIs report. classify is the entry point; openRefusal reads only the kind and reason that
 * classify recorded.
 */
#include "summary/Failure.hpp"

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>

#include <boost/iostreams/filter/zlib.hpp>
#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "summary/Progress.hpp"

namespace kavro {
namespace summary {

namespace {

// Only the kind and what() are filled; offset stays -1 and reason stays Other unless the caller
// sets them.
Failure of(FailureKind kind, const std::exception& e) {
    Failure f;
    f.kind = kind;
    f.message = e.what();
    return f;
}

}  // namespace

Failure classify(const std::exception_ptr& failure) {
    // Handlers are tried top to bottom, so each specific class has to stay above the catch of
    // std::exception, which would otherwise take it first.
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc& e) {
        return of(FailureKind::NoMemory, e);
    } catch (const std::length_error& e) {
        return of(FailureKind::NoMemory, e);
    } catch (const std::out_of_range& e) {
        return of(FailureKind::Position, e);
    } catch (const util::file_not_readable_error& e) {
        Failure f = of(FailureKind::NotReadable, e);
        f.reason = e.reason();
        return f;
    } catch (const std::filesystem::filesystem_error& e) {
        return of(FailureKind::NotReadable, e);
    } catch (const util::unsupported_format_error& e) {
        return of(FailureKind::Unsupported, e);
    } catch (const util::malformed_data_error& e) {
        Failure f = of(FailureKind::Malformed, e);
        f.offset = e.offset();
        return f;
    } catch (const boost::bad_lexical_cast& e) {
        return of(FailureKind::Malformed, e);
    } catch (const boost::iostreams::zlib_error& e) {
        return of(FailureKind::Malformed, e);
    } catch (const CalledFromProgress& e) {
        return of(FailureKind::Reentered, e);
    } catch (const std::exception& e) {
        return of(FailureKind::Library, e);
    } catch (...) {
        // The kind keeps its default, Unknown.
        Failure f;
        f.message = "unknown native exception";
        return f;
    }
}

std::optional<OpenRefusal> openRefusal(const Failure& failure) {
    using Reason = util::file_not_readable_error::Reason;
    // Every other kind, Malformed for example, gets none, even when its reason field holds a
    // value.
    if (failure.kind != FailureKind::NotReadable) return std::nullopt;
    switch (failure.reason) {
    case Reason::NoName: return OpenRefusal{true, 0, "no file name given"};
    case Reason::Missing: return OpenRefusal{true, ENOENT, "no such file"};
    case Reason::Directory: return OpenRefusal{false, EISDIR, "is a directory"};
    case Reason::NoPermission: return OpenRefusal{false, EACCES, "permission denied"};
    // Other, and any reason added later, gets no refusal, so the failure is reported by its
    // message.
    default: return std::nullopt;
    }
}

}  // namespace summary
}  // namespace kavro
