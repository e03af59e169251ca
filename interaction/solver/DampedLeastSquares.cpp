#include "interaction/solver/DampedLeastSquares.h"

#include <algorithm>

namespace solver {

void DampedLeastSquares::Begin(const std::vector<double>& lengthScales) {
    lengthScales_ = lengthScales;
    rows_.clear();
}

void DampedLeastSquares::AddEntries(const TwistGradient& gradient, int block, double scale, Row& row) const {
    if (block < 0) return;
    for (int k = 0; k < 6; ++k) {
        // The turn is measured as length scale times angle.
        row.columns[row.count] = 6 * block + k;
        row.entries[row.count] = k < 3 ? gradient[k] * scale : gradient[k] * scale / lengthScales_[block];
        ++row.count;
    }
}

void DampedLeastSquares::AddRow(const ResidualRow& row, int firstBlock, int secondBlock, double scale) {
    if (firstBlock < 0 && secondBlock < 0) return;
    Row scaled;
    scaled.value = row.value * scale;
    scaled.count = 0;
    if (firstBlock == secondBlock) {
        // Both ends ride on one moving set: their gradients add up.
        AddEntries(row.first + row.second, firstBlock, scale, scaled);
    } else {
        AddEntries(row.first, firstBlock, scale, scaled);
        AddEntries(row.second, secondBlock, scale, scaled);
    }
    rows_.push_back(scaled);
}

void DampedLeastSquares::Finish() {
    const int columns = 6 * GetBlockCount();
    // J^T J and J^T r straight from the rows: each row couples at most two
    // sets. Every diagonal entry is stored, so that damping keeps the pattern.
    triplets_.clear();
    triplets_.reserve(rows_.size() * 144 + static_cast<size_t>(columns));
    gradient_ = Eigen::VectorXd::Zero(columns);
    for (int i = 0; i < columns; ++i) triplets_.emplace_back(i, i, 0.0);
    for (const Row& row : rows_) {
        for (int p = 0; p < row.count; ++p) {
            gradient_[row.columns[p]] += row.entries[p] * row.value;
            for (int q = 0; q < row.count; ++q)
                triplets_.emplace_back(row.columns[p], row.columns[q], row.entries[p] * row.entries[q]);
        }
    }
    normal_.resize(columns, columns);
    normal_.setFromTriplets(triplets_.begin(), triplets_.end());
    diagonalScale_ = 0.0;
    for (int i = 0; i < columns; ++i) diagonalScale_ = std::max(diagonalScale_, normal_.coeff(i, i));
    if (!(diagonalScale_ > 0.0)) diagonalScale_ = 1.0;
    patternKnown_ = false;
}

bool DampedLeastSquares::Solve(double lambda, Eigen::VectorXd& twists) {
    const int columns = 6 * GetBlockCount();
    Eigen::SparseMatrix<double> damped = normal_;
    const double damping = lambda * diagonalScale_;
    for (int i = 0; i < columns; ++i) damped.coeffRef(i, i) += damping;
    if (!patternKnown_) {
        factor_.analyzePattern(damped);
        patternKnown_ = true;
    }
    factor_.factorize(damped);
    if (factor_.info() != Eigen::Success) return false;
    const Eigen::VectorXd x = factor_.solve(-gradient_);
    if (factor_.info() != Eigen::Success || !x.allFinite()) return false;
    twists.resize(columns);
    for (int b = 0; b < GetBlockCount(); ++b) {
        twists.segment<3>(6 * b) = x.segment<3>(6 * b);
        twists.segment<3>(6 * b + 3) = x.segment<3>(6 * b + 3) / lengthScales_[b];
    }
    return true;
}

}  // namespace solver
