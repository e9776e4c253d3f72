#pragma once

#include "platform/native_module.h"

#include <cstddef>
#include <string>

namespace quillora {

// What curves and spectra take from GSL. It lives in a module of its own
// (libquillora_numerics.so, src/ui/numerics), loaded on first use, so the program starts
// without GSL. Failures come back as results, never as the library's abort.
class Numerics
{
public:
    using Function = double (*)(double x, void *parameters);

    virtual ~Numerics() = default;
    // ∫ f over [a, b] by adaptive integration (QAGS) on at most `subintervals` pieces; false,
    // with the library's reason, when it does not reach the tolerances.
    virtual bool integrate(Function f, void *parameters, double a, double b,
        double absoluteTolerance, double relativeTolerance, std::size_t subintervals,
        double *result, std::string *error)
        = 0;
    // Forward radix-2 FFT in place of n complex values stored as (real, imaginary) pairs.
    virtual bool fft(double *data, std::size_t n) = 0;

    // The module, loaded on the first call; null when it cannot load.
    static Numerics *shared();
};

inline constexpr char kGetNumerics[] = "quilloraNumerics";

inline Numerics *Numerics::shared()
{
    return native_module::load<Numerics>("numerics", kGetNumerics);
}

} // namespace quillora
