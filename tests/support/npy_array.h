#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A NumPy .npy file read by its published layout (magic, version, header length, the
// header dictionary, the raw array), apart from our own writer. Only little-endian
// float64 arrays in C order carry values; `ok` is false otherwise, with `problem`.
struct npy_array {
    bool ok = false;
    std::string problem;
    std::string descr;  // as the header spells it: "<f8"
    bool fortran_order = false;
    std::vector<std::size_t> shape;
    std::vector<double> values;  // row after row

    static npy_array read(const std::vector<unsigned char>& file);
};
