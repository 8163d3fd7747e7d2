#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "cv/CVTermInfo.hpp"
#include "data/CVTranslator.hpp"

using namespace kavro::cv;
using kavro::data::CVTranslator;

namespace {

const CVTranslator& translator() {
    static const CVTranslator t;
    return t;
}

std::string collisionMessage(CVTranslator& t, const std::string& text, CVID cvid) {
    try {
        t.insert(text, cvid);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

TEST(CVTranslator, CanonicalKey) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"Ion Trap", "ion_trap_"},
        {"ion-trap", "ion_trap_"},
        {"  Ion  Trap  ", "ion_trap_"},
        {"m/z", "m_z_"},
        {"LTQ-FT 2", "ltq_ft_2_"},
        {"caf\xc3\xa9 au lait", "caf_au_lait_"},  // bytes >= 128 break words
        {"", ""},
        {"   ", ""},
        {"--", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CVTranslator::canonicalKey(c.text), c.key);
    }
}

// 1610 names + 130 synonyms + "ITMS" + "FTMS" - the 4 known collisions.
TEST(CVTranslator, IndexesTheShippedVocabulary) { EXPECT_EQ(translator().size(), 1738u); }

TEST(CVTranslator, Translate) {
    const struct {
        const char* text;
        CVID expected;
    } cases[] = {
        {"ion trap", MS_ion_trap},
        {"Ion  Trap", MS_ion_trap},
        {"ION-TRAP", MS_ion_trap},
        {"ITMS", MS_ion_trap},
        {"itms", MS_ion_trap},
        {"FTMS", MS_fourier_transform_ion_cyclotron_resonance_mass_spectrometer},
        {"unit", MS_unit},  // not UO's "unit"
        {"PI", MS_photoionization},
        {"pi", MS_photoionization},
        {"pI", MS_photoionization},
        {"DE", MS_delayed_extraction},
        {"m/z", MS_m_z},
        {"Th", MS_m_z},
        {"thomson", MS_m_z},
        {"second", UO_second},  // MS "second" is obsolete
        {"minute", UO_minute},
        {"LTQ FT", MS_LTQ_FT},
        {"ESI", MS_electrospray_ionization},
        {"Electrospray Ionization", MS_electrospray_ionization},
        {"isoelectric point", MS_isoelectric_point},  // by name; only the pI synonym collides
        {"", CVID_Unknown},
        {"   ", CVID_Unknown},
        {"--", CVID_Unknown},
        {"no such instrument", CVID_Unknown},
        {"Acetyl", CVID_Unknown},        // UNIMOD names are not indexed
        {"CVID_Unknown", CVID_Unknown},  // nor the unknown row or its synonym
        {"Unknown", CVID_Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(translator().translate(c.text), c.expected);
    }
}

TEST(CVTranslator, ExcludedTerms) {
    // A term below purgatory, the purgatory term itself, an obsolete MS term and a BTO
    // term: none is reachable by its own name unless another indexed term shares the key.
    auto firstTerm = [](bool (*pick)(const CVTermRecord&)) {
        for (CVID id : allCVIDs()) {
            const CVTermRecord& r = termRecord(id);
            if (pick(r)) return id;
        }
        return CVID_Unknown;
    };
    const CVID belowPurgatory = firstTerm(
        [](const CVTermRecord& r) { return r.cvid != MS_purgatory && isDescendantOf(r.cvid, MS_purgatory); });
    const CVID obsolete = firstTerm([](const CVTermRecord& r) { return r.obsolete; });
    const CVID bto = firstTerm([](const CVTermRecord& r) { return r.accession.compare(0, 4, "BTO:") == 0; });
    for (CVID id : {belowPurgatory, MS_purgatory, obsolete, bto}) {
        ASSERT_NE(id, CVID_Unknown);
        SCOPED_TRACE(termRecord(id).name);
        EXPECT_NE(translator().translate(termRecord(id).name), id);
    }
}

TEST(CVTranslator, Collisions) {
    CVTranslator t;
    const std::size_t before = t.size();

    // Allowed collisions keep the first entry silently.
    t.insert("unit", UO_unit);
    t.insert("pi", UO_pi);
    t.insert("pI", MS_isoelectric_point);
    t.insert("(?=[DE])", MS_____DE__);
    EXPECT_EQ(t.translate("unit"), MS_unit);
    EXPECT_EQ(t.translate("pi"), MS_photoionization);
    EXPECT_EQ(t.translate("de"), MS_delayed_extraction);

    // Same keys with other terms, or other keys: refused, first entry kept.
    EXPECT_EQ(collisionMessage(t, "Ion-Trap", MS_m_z), "[CVTranslator::insert()] Collision: 1000264 1000040");
    EXPECT_EQ(collisionMessage(t, "unit", UO_second), "[CVTranslator::insert()] Collision: 1000460 100000010");
    EXPECT_EQ(collisionMessage(t, "pi", MS_unit), "[CVTranslator::insert()] Collision: 1000273 1000460");
    EXPECT_EQ(t.translate("ion trap"), MS_ion_trap);
    EXPECT_EQ(t.size(), before);

    // A new key is added; copies share the map.
    CVTranslator copy = t;
    copy.insert("my instrument", MS_ion_trap);
    EXPECT_EQ(t.translate("My Instrument"), MS_ion_trap);
    EXPECT_EQ(t.size(), before + 1);

    // Each construction builds its own map.
    EXPECT_EQ(CVTranslator().translate("my instrument"), CVID_Unknown);
}
