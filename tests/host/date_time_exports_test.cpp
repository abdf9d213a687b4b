#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"

namespace {

// Every accessor is in the common library's export table, as the class's other members
// are, so a host compiled against the declarations alone links to it. The names are the
// compiler's, alike on both platforms.
TEST(date_time_exports, every_getter_and_setter_is_exported)
{
    const loaded_module common(COMMON_LIBRARY_FILE);
    ASSERT_TRUE(common.loaded()) << common.error();
    const char* const names[] = {
        "_ZNK9date_time8get_yearEv",   "_ZNK9date_time9get_monthEv",  "_ZNK9date_time7get_dayEv",
        "_ZNK9date_time8get_hourEv",   "_ZNK9date_time10get_minuteEv", "_ZNK9date_time10get_secondEv",
        "_ZNK9date_time15get_millisecondEv", "_ZN9date_time8set_yearEj", "_ZN9date_time9set_monthEj",
        "_ZN9date_time7set_dayEj",     "_ZN9date_time8set_hourEj",    "_ZN9date_time10set_minuteEj",
        "_ZN9date_time10set_secondEj", "_ZN9date_time15set_millisecondEj",
        "_ZN9date_time9copy_fromEPKS_",  // a member exported all along, to show the names are right
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(common.symbol(name), nullptr);
    }
}

}  // namespace
