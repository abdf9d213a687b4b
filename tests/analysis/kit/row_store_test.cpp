/*
 * Checks a row store by adding 101 rows of three doubles in batches, then reading them back until
 * none are left. The cases vary the memory allowance, the batch size and the read size, and the
 * result must equal the input exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/kit/row_store.h"

namespace {

// The rows come back in order, in reads of any size, whether they stayed in memory or
// went partly to the scratch file.
TEST(row_store, gives_back_every_row_in_order)
{
    constexpr std::size_t WIDTH = 3;
    std::vector<double> rows(WIDTH * 101);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = 0.5 * static_cast<double>(i) - 7;
    struct case_ {
        const char* name;
        std::size_t memory_bytes;
        std::size_t add_rows, read_rows;
    };
    const case_ cases[] = {
        {"in memory", 1 << 20, 10, 7},
        {"all but one row in the file", WIDTH * sizeof(double), 9, 100},
        {"half in the file, read row by row", 50 * WIDTH * sizeof(double), 13, 1},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        row_store store(WIDTH, c.memory_bytes);
        std::string why;
        // 101 is no multiple of 10, 9 or 13, so the last add is a short one: in nines, the twelfth
        // brings 2 rows.
        for (std::size_t at = 0; at < 101; at += c.add_rows)
            ASSERT_TRUE(store.add(&rows[at * WIDTH], std::min(c.add_rows, 101 - at), why)) << why;
        EXPECT_EQ(store.rows(), 101u);
        std::vector<double> back, part;
        // The count is signed: 0 ends the loop, while a negative one is a failure explained in
        // why.
        for (long long got; (got = store.read(part, c.read_rows, why)) != 0;) {
            ASSERT_GT(got, 0) << why;
            ASSERT_LE(static_cast<std::size_t>(got), c.read_rows);
            back.insert(back.end(), part.begin(), part.end());
        }
        EXPECT_EQ(back, rows);
    }
}

}  // namespace
