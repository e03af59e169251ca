/*
 * Gathers residual rows into the normal equations of a damped least-squares step and solves them
 * for one twist per moving set. The order of calls is Begin, AddRow for the rows, Finish, then
 * Solve. Solve works on a copy of the normal matrix, so it can be called again with another lambda
 * without adding the rows anew. Inside, turns are expressed as lengths; Solve turns them back into
 * angles.
 */
#include "interaction/solver/DampedLeastSquares.h"

#include <algorithm>

namespace solver {

void DampedLeastSquares::Begin(const std::vector<double>& lengthScales) {
    lengthScales_ = lengthScales;
    diagonal_.assign(lengthScales_.size(), Block::Zero());
    pairs_.clear();
    offDiagonal_.clear();
    gradient_ = Eigen::VectorXd::Zero(6 * GetBlockCount());
}

DampedLeastSquares::Vector6 DampedLeastSquares::Scaled(const TwistGradient& gradient, int block, double scale) const {
    // With length scale 2, a gradient of 4 per radian becomes 2 per unit of length; a solved turn
    // of 1 is then 0.5 radians once Solve divides by the same scale.
    Vector6 v = gradient.transpose() * scale;
    // The turn is measured as length scale times angle.
    v.tail<3>() /= lengthScales_[block];
    return v;
}

DampedLeastSquares::Block& DampedLeastSquares::OffDiagonal(int lower, int upper) {
    const std::pair<int, int> key(lower, upper);
    for (size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i] == key) return offDiagonal_[i];
    pairs_.push_back(key);
    offDiagonal_.push_back(Block::Zero());
    return offDiagonal_.back();
}

void DampedLeastSquares::AddRow(const ResidualRow& row, int firstBlock, int secondBlock, double scale) {
    if (firstBlock < 0 && secondBlock < 0) return;
    const double value = row.value * scale;
    if (firstBlock == secondBlock || secondBlock < 0 || firstBlock < 0) {
        // One moving set: both ends' gradients act on it.
        const int block = firstBlock >= 0 ? firstBlock : secondBlock;
        // When both ends lie in the same block they share one twist, so the gradients add and a
        // motion common to both can cancel out.
        TwistGradient g = TwistGradient::Zero();
        if (firstBlock >= 0) g += row.first;
        if (secondBlock >= 0) g += row.second;
        const Vector6 v = Scaled(g, block, scale);
        diagonal_[block].noalias() += v * v.transpose();
        gradient_.segment<6>(6 * block) += v * value;
        return;
    }
    const Vector6 a = Scaled(row.first, firstBlock, scale);
    const Vector6 b = Scaled(row.second, secondBlock, scale);
    diagonal_[firstBlock].noalias() += a * a.transpose();
    diagonal_[secondBlock].noalias() += b * b.transpose();
    // The larger block index comes first in the key, which keeps the block below the diagonal. For
    // blocks 2 and 0 the key is (2, 0), whichever end is first.
    if (firstBlock > secondBlock)
        OffDiagonal(firstBlock, secondBlock).noalias() += a * b.transpose();
    else
        OffDiagonal(secondBlock, firstBlock).noalias() += b * a.transpose();
    gradient_.segment<6>(6 * firstBlock) += a * value;
    gradient_.segment<6>(6 * secondBlock) += b * value;
}

void DampedLeastSquares::Finish() {
    // The lower triangle, which is what the factorisation reads.
    const int columns = 6 * GetBlockCount();
    triplets_.clear();
    for (int b = 0; b < GetBlockCount(); ++b)
        for (int j = 0; j < 6; ++j)
            for (int i = j; i < 6; ++i) triplets_.emplace_back(6 * b + i, 6 * b + j, diagonal_[b](i, j));
    for (size_t p = 0; p < pairs_.size(); ++p)
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i)
                triplets_.emplace_back(6 * pairs_[p].first + i, 6 * pairs_[p].second + j, offDiagonal_[p](i, j));
    normal_.resize(columns, columns);
    normal_.setFromTriplets(triplets_.begin(), triplets_.end());
    diagonalScale_ = 0.0;
    for (const Block& block : diagonal_) diagonalScale_ = std::max(diagonalScale_, block.diagonal().maxCoeff());
    // Without rows, or with gradients that are all zero, a scale of 1 still leaves a positive
    // damping on the diagonal.
    if (!(diagonalScale_ > 0.0)) diagonalScale_ = 1.0;
}

bool DampedLeastSquares::Solve(double lambda, Eigen::VectorXd& twists) {
    const int columns = 6 * GetBlockCount();
    damped_ = normal_;
    const double damping = lambda * diagonalScale_;
    // Finish writes every diagonal entry, even a zero one, so this changes existing entries and
    // leaves the sparsity pattern as it was.
    for (int i = 0; i < columns; ++i) damped_.coeffRef(i, i) += damping;
    // The pairs are in order of first use; sorting makes the comparison independent of the order
    // of the rows.
    std::vector<std::pair<int, int>> pairs = pairs_;
    std::sort(pairs.begin(), pairs.end());
    if (analysedBlocks_ != GetBlockCount() || pairs != analysedPairs_) {
        factor_.analyzePattern(damped_);
        analysedPairs_ = std::move(pairs);
        analysedBlocks_ = GetBlockCount();
    }
    factor_.factorize(damped_);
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
