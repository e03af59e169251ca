#pragma once
// One linearised step of the geometric solver: the twists of the moving
// rigid sets that bring a list of residual rows towards zero, in the damped
// least-squares sense (Levenberg-Marquardt). Each row touches at most two
// sets, so the normal matrix is sparse and is factored as such.
//
// Rows are scaled by their weight over their tolerance, so that a row at its
// tolerance counts 1 whatever its unit; a set's turn is measured against its
// length scale, so that turning it and shifting it compare in one metric.
// With small damping the step is the least-norm one in that metric:
// redundant rows (planar loops of spatial joints) and free freedoms of the
// mechanism cost nothing and get no arbitrary motion.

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
    // A scaled row: its value and up to twelve (column, entry) pairs.
    struct Row {
        double value;
        int count;
        int columns[12];
        double entries[12];
    };
    void AddEntries(const TwistGradient& gradient, int block, double scale, Row& row) const;

    std::vector<double> lengthScales_;
    std::vector<Row> rows_;
    std::vector<Eigen::Triplet<double>> triplets_;
    Eigen::SparseMatrix<double> normal_;
    Eigen::VectorXd gradient_;
    double diagonalScale_ = 1.0;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> factor_;
    bool patternKnown_ = false;
};

}  // namespace solver
