/*
 * Runs integration and FFT through GSL behind the Numerics interface and hands out one instance
 * through a C entry point. Around each computation GSL's error handler is switched off, so a
 * failure arrives as a status code and leaves as false.
 */
#include "ui/numerics.h"

#include <QtGlobal>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_complex.h>
#include <gsl/gsl_integration.h>
#include <memory>

namespace quillora {

namespace {

class GslNumerics final : public Numerics
{
public:
    bool integrate(Function f, void *parameters, double a, double b, double absoluteTolerance,
        double relativeTolerance, std::size_t subintervals, double *result,
        std::string *error) override
    {
        std::unique_ptr<gsl_integration_workspace, decltype(&gsl_integration_workspace_free)>
            workspace(
                gsl_integration_workspace_alloc(subintervals), &gsl_integration_workspace_free);
        gsl_function function {f, parameters};
        double estimate = 0;
        // The handler is one setting for the whole process, so the former one goes back as soon as
        // the call returns.
        gsl_error_handler_t *previous = gsl_set_error_handler_off();
        const int status = gsl_integration_qags(&function, a, b, absoluteTolerance,
            relativeTolerance, subintervals, workspace.get(), result, &estimate);
        gsl_set_error_handler(previous);
        if (status != GSL_SUCCESS && error)
            *error = gsl_strerror(status);
        return status == GSL_SUCCESS;
    }

    bool fft(double *data, std::size_t n) override
    {
        gsl_error_handler_t *previous = gsl_set_error_handler_off();
        // Stride 1 means the complex pairs lie next to each other. A length that is not a power of
        // two gives an error status, hence false.
        const int status = gsl_fft_complex_radix2_forward(data, 1, n);
        gsl_set_error_handler(previous);
        return status == GSL_SUCCESS;
    }
};

} // namespace

} // namespace quillora

// The unmangled name must stay equal to kGetNumerics, which the loader asks for. The instance is
// static, so callers must not delete it.
extern "C" Q_DECL_EXPORT quillora::Numerics *quilloraNumerics()
{
    static quillora::GslNumerics numerics;
    return &numerics;
}
