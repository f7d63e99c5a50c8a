#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace vantorelli::test
{
// A row of a table of cases (anything with a `name`) taken one of several ways in: a thread, a
// host's call, a kind of file. Each test's namespace names its ways with `wayName (Way)`.
template <typename Row, typename Way>
struct RowByWay
{
    Row row;
    Way way;
};

// Every row once per way, the ways outermost.
template <typename Row, std::size_t N, typename Way>
std::vector<RowByWay<Row, Way>> everyRowByEveryWay (const Row (&rows)[N], std::initializer_list<Way> ways)
{
    std::vector<RowByWay<Row, Way>> cases;
    for (const auto way : ways)
        for (const auto& row : rows)
            cases.push_back ({ row, way });
    return cases;
}

template <typename Row, typename Way>
std::string describe (const RowByWay<Row, Way>& c)
{
    return std::string (c.row.name) + " " + wayName (c.way);
}

template <typename Row, typename Way>
void PrintTo (const RowByWay<Row, Way>& c, std::ostream* os)
{
    *os << describe (c);
}
} // namespace vantorelli::test
