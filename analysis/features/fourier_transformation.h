#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "common/threading/mutex.h"

// The one lock around FFTW's planner (planning, plan destruction and their buffers)
// for every transform in the process. Executing a finished plan takes no lock.
extern mutex g_fftw_mutex;

// One FFTW real-to-complex plan of a fixed length N. execute delivers the lower
// N / 2 bins of the unnormalised forward transform.
class fourier_transformation {
public:
    // Seconds FFTW's planner may spend measuring one of our plans: a huge frame then holds
    // the planner lock for about this long, not minutes. Set around our planning alone, under
    // the lock; FFTW's limit is then back at FFTW_NO_TIMELIMIT, whatever the host had set.
    static constexpr double PLANNING_TIME_LIMIT = 1.0;

    fourier_transformation();
    virtual ~fourier_transformation();

    fourier_transformation(const fourier_transformation&) = delete;
    fourier_transformation& operator=(const fourier_transformation&) = delete;

    // Replaces any plan. False when FFTW gives no plan, or when the buffers' byte counts
    // (N x 16) do not fit in 32 bits. Throws std::bad_alloc, with no plan left, when the
    // buffers cannot be had: zeros from a transform that never ran are no features.
    bool create(std::uint32_t size);
    void destroy();
    // False, leaving output as it was, without a plan or for a frame that is not N long.
    bool execute(const std::vector<double>* input, std::vector<std::complex<double>>* output);

    // The same transform with no copy in or out: the caller writes the N samples straight
    // into input_buffer, and execute_in_place returns the N / 2 delivered bins, valid until
    // the next call. Both are null without a plan.
    double* input_buffer();
    const std::complex<double>* execute_in_place();

private:
    struct plan_data;
    plan_data* plan;
};
