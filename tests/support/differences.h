#pragma once
// What two collections of rows differ by, for assertions over many rows: the rows missing from
// the actual ones and those they have beyond the expected, printed; empty when the two hold the
// same rows (duplicates counted).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

template <class Row> std::string Differences(std::vector<Row> expected, std::vector<Row> actual) {
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    std::vector<Row> missing, extra;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                        std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    if (missing.empty() && extra.empty())
        return {};
    return "missing " + ::testing::PrintToString(missing) + ", extra " +
           ::testing::PrintToString(extra);
}

} // namespace testsupport
