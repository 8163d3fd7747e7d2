// kavro-term: prints vocabulary terms by accession (accession, name, definition, parents).
#include <iostream>

#include "cv/CVTermInfo.hpp"

int main(int argc, char** argv) {
    using namespace kavro::cv;
    // Becomes 1 if any argument fails, but every argument is still processed.
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const CVTermRecord& r = termRecord(argv[i]);
            // An accession that is not recognised comes back with cvid CVID_Unknown; it is
            // reported on stdout and the loop moves on.
            if (r.cvid == CVID_Unknown) {
                std::cout << argv[i] << ": unknown term\n";
                status = 1;
                continue;
            }
            std::cout << "accession:  " << r.accession << "\n"
                      << "name:       " << r.name << "\n"
                      << "definition: " << r.definition << "\n";
            if (r.obsolete) std::cout << "obsolete:   true\n";
            // Each parent CVID is looked up again so that its accession and name can be printed.
            for (CVID p : r.isAParents)
                std::cout << "is_a:       " << termRecord(p).accession << " " << termRecord(p).name << "\n";
            for (CVID p : r.partOfParents)
                std::cout << "part_of:    " << termRecord(p).accession << " " << termRecord(p).name << "\n";
            // rel.first, the relation's own name, serves as the label, without the column padding
            // of the other lines.
            for (const auto& rel : r.relations)
                std::cout << rel.first << ": " << termRecord(rel.second).accession << " "
                          << termRecord(rel.second).name << "\n";
            for (const auto& s : r.synonyms) std::cout << "synonym:    " << s << "\n";
            std::cout << "\n";
        } catch (const std::exception& e) {
            // A lookup that throws is reported on stderr, and the next argument is still tried.
            std::cerr << argv[i] << ": " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
