#include "analysis/features/fourier_transformation.h"

#include <fftw3.h>

#include <algorithm>
#include <new>

#include "common/threading/scoped_lock.h"

mutex g_fftw_mutex;

struct fourier_transformation::plan_data {
    std::uint32_t size;
    double* input;
    fftw_complex* output;  // room for N values although FFTW writes N / 2 + 1
    fftw_plan plan;
};

namespace {

// Largest N whose output buffer of N x 16 bytes still has a 32-bit byte count.
constexpr std::uint32_t MAX_SIZE = 0xFFFFFFFFu / 16;

}  // namespace

fourier_transformation::fourier_transformation() : plan(nullptr) {}

fourier_transformation::~fourier_transformation() { destroy(); }

bool fourier_transformation::create(std::uint32_t size)
{
    destroy();
    if (size == 0 || size > MAX_SIZE) return false;

    plan_data* data = new (std::nothrow) plan_data{};
    if (data == nullptr) return false;
    data->size = size;
    {
        scoped_lock lock(g_fftw_mutex);
        data->input = static_cast<double*>(fftw_malloc(size * 8u));
        data->output = static_cast<fftw_complex*>(fftw_malloc(size * 16u));
        if (data->input == nullptr || data->output == nullptr) {
            fftw_free(data->input);
            fftw_free(data->output);
            delete data;
            throw std::bad_alloc();
        }
        // FFTW's time limit is the process's, and the host may plan too: it bounds our own
        // planning only, and is then set back to FFTW's default, no limit, since FFTW has
        // no getter for a limit the host may have set.
        fftw_set_timelimit(PLANNING_TIME_LIMIT);
        data->plan = fftw_plan_dft_r2c_1d(static_cast<int>(size), data->input, data->output, FFTW_MEASURE);
        fftw_set_timelimit(FFTW_NO_TIMELIMIT);
        if (data->plan == nullptr) {
            fftw_free(data->input);
            fftw_free(data->output);
            delete data;
            return false;
        }
    }
    plan = data;
    return true;
}

void fourier_transformation::destroy()
{
    if (plan == nullptr) return;
    {
        scoped_lock lock(g_fftw_mutex);
        fftw_destroy_plan(plan->plan);
        fftw_free(plan->input);
        fftw_free(plan->output);
    }
    delete plan;
    plan = nullptr;
}

bool fourier_transformation::execute(const std::vector<double>* input, std::vector<std::complex<double>>* output)
{
    if (plan == nullptr || input == nullptr || output == nullptr || input->size() != plan->size) return false;

    std::copy(input->begin(), input->end(), plan->input);
    fftw_execute(plan->plan);

    // fftw_complex and std::complex<double> share their layout: real part, then imaginary.
    // The output then holds exactly the N / 2 values. Sized rather than emptied and
    // appended to: storage that already has that size is overwritten as it stands, with
    // no value constructed one by one (std::complex is not trivial to the library).
    const auto* bins = reinterpret_cast<const std::complex<double>*>(plan->output);
    output->resize(plan->size / 2);
    std::copy(bins, bins + plan->size / 2, output->data());
    return true;
}

double* fourier_transformation::input_buffer() { return plan == nullptr ? nullptr : plan->input; }

const std::complex<double>* fourier_transformation::execute_in_place()
{
    if (plan == nullptr) return nullptr;
    fftw_execute(plan->plan);
    return reinterpret_cast<const std::complex<double>*>(plan->output);
}
