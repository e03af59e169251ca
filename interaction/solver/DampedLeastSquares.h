#pragma once
// One linearised step of the geometric solver: the twists of the moving
// rigid sets that bring a list of residual rows towards zero, in the damped
// least-squares sense (Levenberg-Marquardt). Each row touches at most two
// sets, so the normal matrix is sparse with 6x6 blocks, one per pair of sets
// that share a row; it is factored as such, and the factorisation's ordering
// is kept while the pairs stay the same.
//
// Rows are scaled by their weight over their tolerance, so that a row at its
// tolerance counts 1 whatever its unit; a set's turn is measured against its
// length scale, so that turning it and shifting it compare in one metric.
// With small damping the step is the least-norm one in that metric:
// redundant rows (planar loops of spatial joints) and free freedoms of the
// mechanism cost nothing and get no arbitrary motion.

#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include "interaction/solver/JointResidual.h"

namespace solver {

class DampedLeastSquares {
public:
    // Starts a new system over `lengthScales.size()` moving sets.
    void Begin(const std::vector<double>& lengthScales);
    // Adds a row; a block of -1 stands for a set that does not move.
    // `scale` multiplies the row (weight over tolerance).
    void AddRow(const ResidualRow& row, int firstBlock, int secondBlock, double scale);
    // Builds the normal equations of the rows added.
    void Finish();
    // Solves with damping lambda (relative to the largest diagonal entry of
    // the normal matrix); twists holds (dp, dw) per set, in world axes.
    // False when the factorisation fails or the step is not finite.
    bool Solve(double lambda, Eigen::VectorXd& twists);
    int GetBlockCount() const { return static_cast<int>(lengthScales_.size()); }

private:
    using Vector6 = Eigen::Matrix<double, 6, 1>;
    using Block = Eigen::Matrix<double, 6, 6>;

    Vector6 Scaled(const TwistGradient& gradient, int block, double scale) const;
    // The block of the pair (lower, upper), lower > upper, made when missing.
    Block& OffDiagonal(int lower, int upper);

    std::vector<double> lengthScales_;
    std::vector<Block> diagonal_;
    // Pairs of blocks below the diagonal, (row block, column block), with
    // their sums; few, so a sorted search is enough.
    std::vector<std::pair<int, int>> pairs_;
    std::vector<Block> offDiagonal_;
    Eigen::VectorXd gradient_;
    std::vector<Eigen::Triplet<double>> triplets_;
    Eigen::SparseMatrix<double> normal_;
    Eigen::SparseMatrix<double> damped_;
    double diagonalScale_ = 1.0;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> factor_;
    // The pairs and block count the factorisation's ordering was made for.
    std::vector<std::pair<int, int>> analysedPairs_;
    int analysedBlocks_ = -1;
};

}  // namespace solver
