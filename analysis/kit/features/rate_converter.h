#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct soxr;

// One channel of doubles from any sample rate to 8000 Hz through libsoxr at its highest
// quality (SOXR_VHQ). At 8000 Hz already the samples pass as they are.
class rate_converter {
public:
    static constexpr double TARGET_RATE = 8000;

    rate_converter() = default;
    ~rate_converter();
    rate_converter(const rate_converter&) = delete;
    rate_converter& operator=(const rate_converter&) = delete;

    // False with one sentence in why when libsoxr refuses the rate.
    bool open(double input_rate, std::string& why);
    // Appends what the samples give at 8000 Hz to out (the filter holds some back).
    bool put(const double* samples, std::size_t count, std::vector<double>& out, std::string& why);
    // The input has ended: appends what the filter held back.
    bool finish(std::vector<double>& out, std::string& why);

private:
    bool drain(const double* samples, std::size_t count, std::vector<double>& out, std::string& why);

    soxr* resampler = nullptr;
    double ratio = 1;
};
