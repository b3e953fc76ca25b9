// Yielding oscillators: a single-degree-of-freedom system with viscous damping of its initial
// stiffness and a bilinear force-deformation law with kinematic hardening, solved exactly (event to
// event, closed form on each linear branch) for a ground acceleration linear between its points; and
// the constant-ductility and constant-strength spectra built on it. Everything is per unit mass:
// forces in cm/s^2, energies in cm^2/s^2. Computes and writes nothing else; reads no environment.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "../response/workers.h"

namespace inelastic {

inline constexpr double GRAVITY = 981.0;  // cm/s^2, as the program takes g

// Accelerations (cm/s^2) at 0, dt, 2 dt, ...
struct Record {
  std::span<const double> acc;
  double dt = 0.0;
};

// Period T > 0 (s), damping ratio 0 <= zeta < 1 of the initial stiffness k = omega^2 m, yield force
// per unit mass fy > 0 (cm/s^2, C_y g), post-yield stiffness alpha k with 0 <= alpha < 1.
struct Oscillator {
  double period = 0.0, zeta = 0.0, fy = 0.0, alpha = 0.0;
};

// The relative energies per unit mass at the end of the record (Uang and Bertero): input -int a_g u' dt,
// kinetic u'^2 / 2, damping int 2 zeta omega u'^2 dt, recoverable strain energy, hysteretic energy
// (int f_s du / m less the strain energy). Each is computed on its own: the kinetic and strain
// energies from the final state, the work of the spring in closed form on each branch piece, the input
// and damping energies by quadrature on each piece (only when asked for; zero otherwise).
struct Energies {
  double input = 0.0, kinetic = 0.0, damping = 0.0, strain = 0.0, hysteretic = 0.0;
};

// The branch of the law: elastic, or yielding in the positive or negative direction.
enum Branch : int { ELASTIC = 0, YIELD_UP = 1, YIELD_DOWN = -1 };

struct Result {
  double uMax = 0.0, tMax = 0.0;  // peak |u| over the continuous response (cm) and its time (s)
  double uy = 0.0;                // yield deformation fy / omega^2
  double ductility = 0.0;         // uMax / uy
  double plasticOffset = 0.0;     // u_p = u - f_s / k at the last point
  double uFinal = 0.0;            // u at the last point
  int excursions = 0;             // entries into a yielding branch
  Energies energy;
  long long events = 0;           // yields and unloadings located
  long long intervals = 0;        // intervals stepped
};

// One run from rest. False, with the reason in `error`, for a parameter out of range.
bool Run(const Record& record, const Oscillator& o, Result& result, std::string& error, bool energies = true);

// An event of a run: entry into a yielding branch, or unloading from one to the elastic branch.
struct Event {
  double time = 0.0;
  Branch from = ELASTIC, to = ELASTIC;
  double u = 0.0;
};

// The run's histories at the record's points: deformation (cm), velocity (cm/s), resisting force per
// unit mass (cm/s^2), the branch at the point; and every event in order.
struct History {
  std::vector<double> u, v, force;
  std::vector<signed char> branch;
  std::vector<Event> events;
  Result result;
};

bool RunHistory(const Record& record, const Oscillator& o, History& history, std::string& error);

// The elastic run's peak deformation and force per unit mass f_o = omega^2 u_o, from the double-precision
// elastic oscillator (continuous peaks).
struct ElasticPeak {
  double uo = 0.0, fo = 0.0;
};
ElasticPeak ElasticPeakOf(const Record& record, double period, double zeta);

// One spectral ordinate. `reached` is false where the strength scan found no crossing of the target
// ductility (the values are then those of the weakest strength tried).
struct Ordinate {
  bool reached = false;
  double cy = 0.0;          // f_y / (m g)
  double rMu = 0.0;         // f_o / f_y
  double fy = 0.0;          // cm/s^2
  double mu = 0.0;          // ductility reached
  double uMax = 0.0;        // cm
  double tMax = 0.0;        // time of the peak deformation (s)
  double uResidual = 0.0;   // plastic offset at the end (cm)
  double uFinal = 0.0;      // u at the last point (cm)
  int excursions = 0;
  double hysteretic = 0.0;  // E_H at the end, cm^2/s^2
};

// Ordinates by [target][period]: ordinates[t * periods.size() + p].
struct Spectrum {
  std::vector<double> periods, targets;  // targets: ductilities, or strength reductions R
  std::vector<Ordinate> ordinates;
  std::vector<double> fo, uo;            // per period: the elastic peak force (cm/s^2) and deformation (cm)
  // Per period, the runs the search needs: the elastic run, the scan down to the last target's first
  // crossing (or to its end), the regula falsi's runs, the weakest strength's run for a target not
  // reached. The same on any number of threads.
  std::vector<int> strengthsTried;
  long long events = 0, intervals = 0;   // over those runs
  long long runs = 0;                    // every run made, with the scan's runs beyond what the search
                                         // needed (taken on other threads before it was known)
  const Ordinate& At(std::size_t target, std::size_t period) const { return ordinates[target * periods.size() + period]; }
};

// Constant ductility: for each period and target ductility mu >= 1, the largest yield strength whose
// peak ductility is mu. f_y / f_o is scanned from 1 down to 0.001 by factors of 0.99; the first
// bracket (strongest) where the ductility crosses the target is bisected to 1e-4 on mu. A crossing
// narrower than one scan step can be missed. mu = 1 is the elastic run. The work goes to `workers` if
// given, in jobs of a few strengths of one period; the results are the same bits either way.
bool ConstantDuctility(const Record& record, std::span<const double> periods, double zeta,
                       std::span<const double> ductilities, double alpha, Spectrum& out, std::string& error,
                       Workers* workers = nullptr);

// Constant strength: for each period and strength reduction R > 0, the run at f_y = f_o / R (R = 1 gives
// mu = 1 exactly). One job a run.
bool DuctilityDemand(const Record& record, std::span<const double> periods, double zeta,
                     std::span<const double> reductions, double alpha, Spectrum& out, std::string& error,
                     Workers* workers = nullptr);

// The scan's strength ratios f_y / f_o: 1, 0.99, 0.99^2, ... down to 0.001.
std::vector<double> ScanRatios();

}  // namespace inelastic
