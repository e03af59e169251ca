/*
 * Advances a packed state vector y by one step of length h, asking Dynamics for derivatives and
 * holding the stages in member buffers. Reset must first size those buffers to the length of y,
 * since both steps write through them without a check. The Euler step makes one evaluation; the
 * Kutta-Merson step makes five and returns an error for the caller to judge, having already
 * overwritten y.
 */
#include "Integrator.h"

#include <cmath>
#include <limits>

namespace pdeng {

void Integrator::Reset(int size) {
    for (std::vector<double>* v : {&k1_, &k2_, &k3_, &k4_, &k5_, &tmp_, &out_}) v->assign(size_t(size), 0.0);
}

void Integrator::EulerStep(Dynamics& dyn, double t, int32_t frame, double h, std::vector<double>& y) {
    dyn.MarkStepStart();
    dyn.Evaluate(t, frame, y.data(), k1_.data(), h);
    dyn.EulerAdvance(y.data(), k1_.data(), h);
}

double Integrator::KuttaMersonStep(Dynamics& dyn, double t, int32_t frame, double h, double tolerance,
                                   std::vector<double>& y) {
    const size_t n = y.size();
    bool finite = true;
    dyn.MarkStepStart();
    finite &= dyn.Evaluate(t, frame, y.data(), k1_.data());
    for (size_t i = 0; i < n; ++i) { k1_[i] *= h; tmp_[i] = y[i] + k1_[i] / 3.0; }
    finite &= dyn.Evaluate(t + h / 3.0, frame, tmp_.data(), k2_.data());
    for (size_t i = 0; i < n; ++i) { k2_[i] *= h; tmp_[i] = y[i] + k1_[i] / 6.0 + k2_[i] / 6.0; }
    finite &= dyn.Evaluate(t + h / 3.0, frame, tmp_.data(), k3_.data());
    for (size_t i = 0; i < n; ++i) { k3_[i] *= h; tmp_[i] = y[i] + k1_[i] / 8.0 + 3.0 * k3_[i] / 8.0; }
    finite &= dyn.Evaluate(t + h / 2.0, frame, tmp_.data(), k4_.data());
    for (size_t i = 0; i < n; ++i) {
        k4_[i] *= h;
        tmp_[i] = y[i] + k1_[i] / 2.0 - 3.0 * k3_[i] / 2.0 + 2.0 * k4_[i];
    }
    finite &= dyn.Evaluate(t + h, frame, tmp_.data(), k5_.data());
    double err = 0.0;
    for (size_t i = 0; i < n; ++i) {
        k5_[i] *= h;
        out_[i] = y[i] + k1_[i] / 6.0 + 2.0 * k4_[i] / 3.0 + k5_[i] / 6.0;
        // The weights 2, -9, 8 and -1 sum to zero, so a constant derivative gives no error.
        double e = (2.0 * k1_[i] - 9.0 * k3_[i] + 8.0 * k4_[i] - k5_[i]) / 30.0;
        double scaled = std::fabs(e) / (tolerance * (std::fabs(y[i]) + 1.0));
        // NaN fails every comparison, so without this the maximum below would silently skip it.
        if (std::isnan(scaled)) scaled = std::numeric_limits<double>::infinity();
        if (scaled > err) err = scaled;
        if (!std::isfinite(out_[i])) finite = false;
    }
    if (!finite) err = std::numeric_limits<double>::infinity();
    // out_ keeps the storage y had, for the next step.
    y.swap(out_);
    // Works on the new state, so it must follow the swap.
    dyn.Normalize(y.data());
    return err;
}

}  // namespace pdeng
