/*
 * Checks binding functions by name from a shared library at run time, both directly and through a
 * helper that fills a struct of function pointers. The struct is handed out only if every bind
 * worked; otherwise the caller gets null and a reason. It needs a system that has libm.so.6.
 */
#include "se/base/RuntimeLibrary.h"

#include <gtest/gtest.h>

namespace {

double unchanged(double x) {
    return x;
}

struct MathFunctions {
    double (*cos)(double) = nullptr;
    double (*sqrt)(double) = nullptr;
};

TEST(RuntimeLibrary, BindsTheFunctionsOfAnOpenedLibrary) {
    const auto bound =
        se::bindLibrary<MathFunctions>("libm.so.6", [](se::RuntimeLibrary& library, MathFunctions& f) {
            library.bind(f.cos, "cos");
            library.bind(f.sqrt, "sqrt");
        });
    std::string why = "untouched";
    const MathFunctions* math = bound.get(&why);
    ASSERT_NE(math, nullptr) << bound.error;
    EXPECT_EQ(why, "untouched");
    EXPECT_EQ(math->cos(0.0), 1.0);
    EXPECT_EQ(math->sqrt(16.0), 4.0);
}

TEST(RuntimeLibrary, SaysWhatIsMissing) {
    struct Case {
        const char* soname;
        const char* symbol;
        const char* errorHas;
    };
    for (const Case& c :
         {Case{"libsorvane-nowhere.so.9", "cos", "libsorvane-nowhere.so.9"},
          Case{"libm.so.6", "sorvane_no_such_function", "libm.so.6: no function sorvane_no_such_function"}}) {
        SCOPED_TRACE(c.soname);
        se::RuntimeLibrary library(c.soname);
        // Starts non-null, so the null check below proves that a failed bind clears the slot.
        double (*slot)(double) = &unchanged;
        library.bind(slot, c.symbol);
        EXPECT_FALSE(library.ok());
        EXPECT_EQ(slot, nullptr);
        EXPECT_NE(library.error().find(c.errorHas), std::string::npos) << library.error();

        const auto bound =
            se::bindLibrary<MathFunctions>(c.soname, [&](se::RuntimeLibrary& l, MathFunctions& f) {
                l.bind(f.cos, "cos");
                // In the second case cos is found and only this bind fails, yet the whole table is
                // withheld.
                l.bind(f.sqrt, c.symbol);
            });
        std::string why;
        EXPECT_EQ(bound.get(&why), nullptr);
        EXPECT_NE(why.find(c.errorHas), std::string::npos) << why;
        // The reason is optional, so a null pointer must be accepted on failure too.
        EXPECT_EQ(bound.get(nullptr), nullptr);
    }
}

} // namespace
