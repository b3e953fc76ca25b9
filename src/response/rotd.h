#pragma once

#include <span>
#include <vector>

#include "motion_prep.h"
#include "workers.h"

// Orientation-independent peaks of two horizontal components. At the angle a the response is
// u(t, a) = u1(t) cos a + u2(t) sin a, combined in double from the components' float histories at the
// same points and substeps; the peak over time of |u(t, a)| is taken at `angles` angles
// a_k = k * 180 / angles degrees, k = 0 .. angles - 1.

// The cosine and sine of a_k: exactly (1, 0) at 0 degrees and (0, 1) at 90.
void RotationOf(int k, int angles, double& c, double& s);

// peaks[k], k < angles, for the histories u1 and u2 of one length. The values are those of
// combining at every point: a point whose distance from the origin is below a lower bound on every
// angle's peak cannot reach any of them and is skipped, and the rest are combined at every angle.
// `kept` is the caller's scratch, reused between calls.
void PeaksOverAngles(std::span<const float> u1, std::span<const float> u2, int angles, std::span<double> peaks,
                     std::vector<int>& kept);
// The same over one more stretch of the histories, at the angles whose cosines and sines are given
// (RotationsOf): peaks[k] holds the peaks so far and becomes the peaks over those and the points of u1
// and u2, the same bits as over all the points at once.
void RotationsOf(int angles, std::vector<double>& cosines, std::vector<double>& sines);
void AddPeaksOverAngles(std::span<const float> u1, std::span<const float> u2, std::span<const double> cosines,
                        std::span<const double> sines, std::span<double> peaks, std::vector<int>& kept);

// The q-th percentile (0 to 100) of sorted values by linear interpolation between the neighbouring
// values, in numpy's default rule and its order of operations.
double Percentile(std::span<const double> sorted, double q);

// RotD spectra of two components (prepared motions with the same step or the same times and the
// same number of points, each passed by CheckPreparedMotion for the periods): for every damping
// ratio K and period J, the relative-displacement histories of both (the routines' own steps and
// substeps) combined over the angles, and the given percentiles (0 to 100) of the angles' peaks.
// The histories are combined block by block as they are computed (DisplacementBlocks), so the
// memory does not grow with the record's length.
// Out, in arrays of the caller, percentile-major then damping then period: D (cm); and per damping
// and period the angles (degrees) of the smallest and the largest peak, the first on a tie. One job
// for each oscillator, on the workers when given.
struct RotDRequest {
  const float* PER = nullptr;  // PER[0 .. NPER)
  int NPER = 0;
  const float* DAMPS = nullptr;  // DAMPS[0 .. NDAMP)
  int NDAMP = 0;
  int angles = 180;
  const double* percentiles = nullptr;  // [0 .. count)
  int count = 0;
};
void ComputeRotD(const PreparedMotion& m1, const PreparedMotion& m2, const RotDRequest& request, double D[],
                 double angleMin[], double angleMax[], Workers* workers);
