#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include "data/Conversions.hpp"
#include "data/ParamContainer.hpp"

using namespace kavro::data;
using namespace kavro::cv;

// valueAs reads a leading number and ignores what follows, so "12.5abc" gives 12.5; integer reads
// take a base prefix, so "0x1A" gives 26 and octal "017" gives 15; empty text gives 0 rather than
// throwing.
TEST(Conversions, TextToNumber) {
    EXPECT_DOUBLE_EQ(CVParam(MS_m_z, "12.5abc").valueAs<double>(), 12.5);
    EXPECT_DOUBLE_EQ(CVParam(MS_m_z, " 1e3").valueAs<double>(), 1000.0);
    EXPECT_EQ(CVParam(MS_ms_level, "0x1A").valueAs<int>(), 26);
    EXPECT_EQ(CVParam(MS_ms_level, "017").valueAs<int>(), 15);
    EXPECT_EQ(CVParam(MS_ms_level, "0").valueAs<int>(), 0);
    EXPECT_EQ(CVParam(MS_ms_level, "").valueAs<int>(), 0);
    EXPECT_EQ(CVParam(MS_ms_level, "").valueAs<double>(), 0.0);
    EXPECT_EQ(CVParam(MS_ms_level, "42 peaks").valueAs<std::size_t>(), 42u);
    EXPECT_EQ(CVParam(MS_ms_level, "0x10").valueAs<std::size_t>(), 16u);
    EXPECT_EQ(CVParam(MS_ms_level, "text").valueAs<std::string>(), "text");
    EXPECT_EQ(UserParam("n", "-7").valueAs<int>(), -7);

    // A lone blank, a lone sign, text with no digits and a double out of range all have no number
    // to give, so each throws.
    const char* bad[] = {"abc", " ", "-", "1e999"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CVParam(MS_m_z, text).valueAs<double>(), boost::bad_lexical_cast);
    }
    EXPECT_THROW(CVParam(MS_ms_level, "abc").valueAs<int>(), boost::bad_lexical_cast);
    // The value is past the range of int, so the read throws instead of wrapping.
    EXPECT_THROW(CVParam(MS_ms_level, "99999999999").valueAs<int>(), boost::bad_lexical_cast);
    EXPECT_THROW(UserParam("n", "x").valueAs<std::size_t>(), boost::bad_lexical_cast);
    // Checks the exact message of the exception, which callers may show to users.
    try {
        CVParam(MS_ms_level, "abc").valueAs<int>();
    } catch (const boost::bad_lexical_cast& e) {
        EXPECT_STREQ(e.what(), "bad lexical cast: source type value could not be interpreted as target");
    }
}

// toInt64Strict takes only whole decimal text: trailing letters, empty text, a hex prefix, a
// leading blank and a fraction are all refused.
TEST(Conversions, StrictInt64AndNumberToText) {
    EXPECT_EQ(toInt64Strict("123456789012"), 123456789012LL);
    EXPECT_EQ(toInt64Strict("-5"), -5);
    for (const char* text : {"12abc", "", "0x10", " 12", "1.5"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(toInt64Strict(text), boost::bad_lexical_cast);
    }
    // toText writes up to 17 significant digits, so 0.1 shows its binary error; a CVParam built
    // from 445.34 stores its text the same way.
    EXPECT_EQ(toText(600.5), "600.5");
    EXPECT_EQ(toText(0.1), "0.10000000000000001");
    EXPECT_EQ(toText(-3), "-3");
    EXPECT_EQ(CVParam(MS_m_z, 445.34, MS_m_z).value, "445.33999999999997");
}

// The fast path must give strtod's value and stop where strtod stops, or decline (then
// the caller asks strtod); toDouble on a range must equal toDouble on the copied text.
TEST(Conversions, FastDoubleAgreesWithStrtod) {
    struct Case {
        const char* text;
        bool fast;  // the fast path reads it (no strtod needed)
    } cases[] = {
        {"100.5", true},
        {"-12.25", true},
        {"5.", true},
        {".25", true},
        {"00012", true},
        {"-0", true},
        {"0.000", true},
        {"7.5abc", true},
        {"12 34", true},
        {"1e3", true},
        {"1E-3", true},
        {"1e", true},
        {"9007199254740993", true},          // above 2^53: from_chars rounds as strtod does
        {"0.1000000000000000055511151231257827", true},
        {"123456789012345678901234567890", true},
        {"1.0000000000000002", true},
        {" 12.5", false},                     // strtod skips the blank
        {"+3", false},
        {"0x10", false},                      // hexadecimal
        {"0x1p3", false},
        {"inf", false},
        {"-INF", false},
        {"nan", false},
        {"1e-310", false},                    // subnormal
        {"1e-400", false},                    // underflows
        {"1e999", false},                     // overflows
        {"abc", false},
        {"", false},
        {"-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* first = c.text;
        const char* last = first + std::strlen(first);
        char* strtodEnd = nullptr;
        errno = 0;
        const double expected = std::strtod(first, &strtodEnd);
        // strtod fails when it sets errno (range errors) or reads no characters at all.
        const bool strtodFails = errno != 0 || strtodEnd == first;

        double value = -1;
        const char* end = toDoubleFast(first, last, value);
        // A null end means the fast path declined; whether it declines must match the table, and
        // when it reads it must give strtod's value and stop where strtod stops.
        ASSERT_EQ(c.fast, end != nullptr);
        if (end) {
            EXPECT_EQ(expected, value);
            EXPECT_EQ(strtodEnd, end);
        }
        if (strtodFails) {
            EXPECT_THROW(toDouble(first, last), boost::bad_lexical_cast);
            EXPECT_THROW(toDouble(std::string(c.text)), boost::bad_lexical_cast);
        } else if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(toDouble(first, last)));
        } else {
            EXPECT_EQ(toDouble(std::string(c.text)), toDouble(first, last));
            EXPECT_EQ(expected, toDouble(first, last));
        }
    }
    // The range ends the number even where the text goes on.
    const char* text = "12.5678";
    // The range [text, text + 4) holds "12.5", so the digits past it are not read.
    EXPECT_EQ(12.5, toDouble(text, text + 4));
}

// timeInSeconds scales the value by its unit: 2.5 minutes × 60 = 150 and 2.5 hours × 3600 = 9000;
// a unit that is unknown or not a time gives 0.
TEST(CVParam, TimeInSeconds) {
    struct Case { CVID units; double seconds; };
    const Case cases[] = {{UO_second, 2.5}, {MS_second, 2.5}, {UO_minute, 150},
                          {MS_minute, 150}, {UO_hour, 9000}, {CVID_Unknown, 0}, {UO_unit, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_DOUBLE_EQ(CVParam(MS_scan_start_time, "2.5", c.units).timeInSeconds(), c.seconds);
    }
    EXPECT_EQ(CVParam(MS_ms_level).name(), "ms level");
    EXPECT_TRUE(CVParam().empty());
}

TEST(ParamContainer, LookupThroughGroups) {
    auto group1 = std::make_shared<ParamGroup>("g1");
    group1->cvParams.emplace_back(MS_m_z, "1");
    auto group2 = std::make_shared<ParamGroup>("g2");
    group2->cvParams.emplace_back(MS_ms_level, "2");
    group2->userParams.emplace_back("Unknown", "x");

    // A null group pointer is skipped in the search, and each group that is set is searched in
    // turn.
    ParamContainer c;
    c.paramGroupPtrs = {nullptr, group1, group2};
    EXPECT_EQ(c.cvParam(MS_ms_level).value, "2");
    EXPECT_TRUE(c.hasCVParam(MS_m_z));
    EXPECT_FALSE(c.hasCVParam(MS_charge_state));
    EXPECT_TRUE(c.cvParam(MS_charge_state).empty());
    // User parameters of groups are not searched.
    EXPECT_TRUE(c.userParam("Unknown").empty());

    // A group referring to a group.
    auto outer = std::make_shared<ParamGroup>("outer");
    // A group that holds other groups is searched through those as well.
    outer->paramGroupPtrs.push_back(group2);
    ParamContainer d;
    d.paramGroupPtrs.push_back(outer);
    EXPECT_EQ(d.cvParam(MS_ms_level).value, "2");

    // Own parameters win over groups.
    c.cvParams.emplace_back(MS_ms_level, "3");
    // The container's own parameter is found before the same term in a group.
    EXPECT_EQ(c.cvParam(MS_ms_level).value, "3");
}

// cvParamChild returns a parameter whose term is the given one or lies below it; the SHA-1 entry
// does not match the format term, so the nativeID format is returned.
TEST(ParamContainer, CvParamChild) {
    ParamContainer sourceFile;
    sourceFile.cvParams.emplace_back(MS_SHA_1, "abc");
    sourceFile.cvParams.emplace_back(MS_Thermo_nativeID_format);
    EXPECT_EQ(sourceFile.cvParamChild(MS_native_spectrum_identifier_format).cvid, MS_Thermo_nativeID_format);
    EXPECT_EQ(sourceFile.cvParamChild(MS_Thermo_nativeID_format).cvid, MS_Thermo_nativeID_format);
    EXPECT_TRUE(sourceFile.cvParamChild(MS_mass_analyzer_type).empty());

    auto group = std::make_shared<ParamGroup>("g");
    group->cvParams.emplace_back(MS_scan_number_only_nativeID_format);
    ParamContainer viaGroup;
    viaGroup.paramGroupPtrs.push_back(group);
    EXPECT_EQ(viaGroup.cvParamChild(MS_native_spectrum_identifier_format).cvid,
              MS_scan_number_only_nativeID_format);
}

// set replaces the value of an own parameter with the same term in place, units included, and
// appends one when there is none; numbers are stored as text.
TEST(ParamContainer, SetReplacesOrAppends) {
    ParamContainer c;
    c.cvParams.emplace_back(MS_ms_level, "1");
    c.set(MS_ms_level, "2");
    ASSERT_EQ(c.cvParams.size(), 1u);
    EXPECT_EQ(c.cvParams[0], CVParam(MS_ms_level, "2"));

    c.set(MS_scan_start_time, 1.5, UO_second);
    c.set(MS_charge_state, 3);
    ASSERT_EQ(c.cvParams.size(), 3u);
    EXPECT_EQ(c.cvParams[1], CVParam(MS_scan_start_time, "1.5", UO_second));
    EXPECT_EQ(c.cvParams[2].value, "3");
    c.set(MS_scan_start_time, "60", UO_minute);
    EXPECT_EQ(c.cvParams[1], CVParam(MS_scan_start_time, "60", UO_minute));

    // Groups are never changed by set.
    auto group = std::make_shared<ParamGroup>("g");
    group->cvParams.emplace_back(MS_m_z, "1");
    c.paramGroupPtrs.push_back(group);
    // When only a group holds the term, set adds it to the container's own list, and that entry
    // then shadows the group's.
    c.set(MS_m_z, "2");
    EXPECT_EQ(group->cvParams[0].value, "1");
    EXPECT_EQ(c.cvParam(MS_m_z).value, "2");

    c.userParams.emplace_back("name", "v", "xsd:string");
    EXPECT_EQ(c.userParam("name").type, "xsd:string");
    // userParam matches names with case, so "Name" does not find "name".
    EXPECT_TRUE(c.userParam("Name").empty());
    c.clear();
    EXPECT_TRUE(c.empty());
}
