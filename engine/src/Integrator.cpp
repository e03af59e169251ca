#include "Integrator.h"

#include <cmath>
#include <limits>

namespace pdeng {

Integrator::Integrator(Dynamics& dynamics, int size)
    : dyn_(dynamics), k1_(size_t(size)), k2_(size_t(size)), k3_(size_t(size)), k4_(size_t(size)),
      k5_(size_t(size)), tmp_(size_t(size)), out_(size_t(size)) {}

void Integrator::Normalize(std::vector<double>& y) const {
    for (size_t b = 0; b + kBodyStateSize <= y.size(); b += kBodyStateSize) {
        Quat q = Normalized(Quat{y[b + 3], y[b + 4], y[b + 5], y[b + 6]});
        y[b + 3] = q.w; y[b + 4] = q.x; y[b + 5] = q.y; y[b + 6] = q.z;
    }
}

void Integrator::EulerStep(double t, int32_t frame, double h, std::vector<double>& y) {
    dyn_.MarkStepStart();
    dyn_.Evaluate(t, frame, y.data(), k1_.data(), h);
    for (size_t b = 0; b + kBodyStateSize <= y.size(); b += kBodyStateSize) {
        double* s = &y[b];
        const double* d = &k1_[b];
        for (int k = 7; k < 13; ++k) s[k] += h * d[k];
        // A body that does not move (anchored) has a zero derivative throughout.
        bool still = true;
        for (int k = 0; k < 13; ++k) still = still && d[k] == 0.0;
        if (still) continue;
        s[0] += h * s[7]; s[1] += h * s[8]; s[2] += h * s[9];
        Vec3 w{s[10], s[11], s[12]};
        double angle = Norm(w) * h;
        Quat turn;
        if (angle > 0.0) {
            double half = 0.5 * angle, k = std::sin(half) / Norm(w);
            turn = {std::cos(half), w.x * k, w.y * k, w.z * k};
        }
        Quat q = Quat{s[3], s[4], s[5], s[6]} * turn;
        s[3] = q.w; s[4] = q.x; s[5] = q.y; s[6] = q.z;
    }
    Normalize(y);
}

double Integrator::KuttaMersonStep(double t, int32_t frame, double h, double tolerance, std::vector<double>& y) {
    const size_t n = y.size();
    bool finite = true;
    dyn_.MarkStepStart();
    finite &= dyn_.Evaluate(t, frame, y.data(), k1_.data());
    for (size_t i = 0; i < n; ++i) { k1_[i] *= h; tmp_[i] = y[i] + k1_[i] / 3.0; }
    finite &= dyn_.Evaluate(t + h / 3.0, frame, tmp_.data(), k2_.data());
    for (size_t i = 0; i < n; ++i) { k2_[i] *= h; tmp_[i] = y[i] + k1_[i] / 6.0 + k2_[i] / 6.0; }
    finite &= dyn_.Evaluate(t + h / 3.0, frame, tmp_.data(), k3_.data());
    for (size_t i = 0; i < n; ++i) { k3_[i] *= h; tmp_[i] = y[i] + k1_[i] / 8.0 + 3.0 * k3_[i] / 8.0; }
    finite &= dyn_.Evaluate(t + h / 2.0, frame, tmp_.data(), k4_.data());
    for (size_t i = 0; i < n; ++i) {
        k4_[i] *= h;
        tmp_[i] = y[i] + k1_[i] / 2.0 - 3.0 * k3_[i] / 2.0 + 2.0 * k4_[i];
    }
    finite &= dyn_.Evaluate(t + h, frame, tmp_.data(), k5_.data());
    double err = 0.0;
    for (size_t i = 0; i < n; ++i) {
        k5_[i] *= h;
        out_[i] = y[i] + k1_[i] / 6.0 + 2.0 * k4_[i] / 3.0 + k5_[i] / 6.0;
        double e = (2.0 * k1_[i] - 9.0 * k3_[i] + 8.0 * k4_[i] - k5_[i]) / 30.0;
        double scaled = std::fabs(e) / (tolerance * (std::fabs(y[i]) + 1.0));
        if (std::isnan(scaled)) scaled = std::numeric_limits<double>::infinity();
        if (scaled > err) err = scaled;
        if (!std::isfinite(out_[i])) finite = false;
    }
    if (!finite) err = std::numeric_limits<double>::infinity();
    y.swap(out_);
    Normalize(y);
    return err;
}

}  // namespace pdeng
