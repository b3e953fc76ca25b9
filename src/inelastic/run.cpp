// One run of the yielding oscillator, event to event: each interval is stepped on its branch by the
// full-interval step, and where a proved test cannot rule out an event in it, the event is located on
// the branch's closed form, between the zeros of the derivatives, and the rest of the interval
// continues on the new branch.
#include <algorithm>
#include <cmath>

#include "branch.h"
#include "inelastic.h"
#include "oscillator.h"
#include "prepared.h"
#include "step_matrix.h"

namespace inelastic {
namespace {

using namespace detail;

constexpr double PI = 3.14159265358979323846;
// The events located in one interval before the rest of it is stepped without a search (a guard
// against rounding at a tangency; never reached on the records tried).
constexpr int EVENTS_PER_INTERVAL = 64;
// The root finder's tolerance on time, relative to the interval.
// Margin of the one-sided bounds of the fast test.
constexpr double BOUND_MARGIN = 1e-12;

// Gauss-Legendre, 8 points on [-1, 1] (positive half; the rule is symmetric).
constexpr double GL_X[4] = {0.18343464249564978, 0.525532409916329, 0.7966664774136267, 0.9602898564975362};
constexpr double GL_W[4] = {0.36268378337836177, 0.31370664587788705, 0.22238103445337434, 0.10122853629037669};

// A root of f on [a, b] where f(a) and f(b) differ in sign (f(b) may be zero), by Newton's method kept
// inside the bracket, bisection where it leaves it or converges slowly. Returns a time within tol of
// the root, on the side of b when the bracket closes.
template <class F>
double Root(F f, double a, double b, double fa, double tol) {
  double t = 0.5 * (a + b);
  double lastStep = b - a;
  for (int k = 0; k < 200; ++k) {
    double value, slope;
    f(t, value, slope);
    if (value == 0) return t;
    if ((value < 0) == (fa < 0)) {
      a = t;
      fa = value;
    } else {
      b = t;
    }
    if (b - a <= tol) return b;
    double next = slope != 0 ? t - value / slope : 0.5 * (a + b);
    const double step = std::fabs(next - t);
    if (!(next > a && next < b) || step > 0.5 * lastStep) {
      next = 0.5 * (a + b);
    } else if (step <= 0.25 * tol) {
      // Converged: the next point is one tolerance past the root, which closes the bracket there.
      next = t + (next > t ? tol : -tol);
      if (!(next > a && next < b)) next = 0.5 * (a + b);
    }
    lastStep = std::fabs(next - t);
    t = next;
  }
  return b;
}

struct Piece {
  // The branch's closed form from the piece's start: state and load there, the load's slope.
  const BranchForm* branch;
  double y0, v0, g0, g1;
  void At(double tau, double& y, double& v) const {
    if (branch->useWide) {
      long double yw, vw;
      Evaluate<long double>(branch->wide, y0, v0, g0, g1, tau, yw, vw);
      y = static_cast<double>(yw);
      v = static_cast<double>(vw);
    } else {
      Evaluate(branch->form, y0, v0, g0, g1, tau, y, v);
    }
  }
  double AccAt(double tau, double y, double v) const { return Acceleration(branch->form, y, v, g0 + g1 * tau); }
};

// The zeros of y'' on (0, L), in order, into zs (at most cap of them); y'' is a damped sinusoid of the
// branch, or monotone on a first-order branch.
int AccelerationZeros(const Piece& p, double L, double* zs, int cap) {
  const Form<double>& f = p.branch->form;
  const double a0 = p.AccAt(0, p.y0, p.v0);
  int n = 0;
  if (f.kind == FIRST_ORDER) {
    // y''' = c y'' - g1 with c = -2 beta: y''(t) = e^{ct} y''(0) - g1 (e^{ct} - 1) / c, zero where
    // e^{ct} = g1 / (g1 - c y''(0)), at most once.
    const double c = -2 * f.beta, d = p.g1 - c * a0;
    if (d == 0) return 0;
    double t;
    if (c == 0) {
      t = a0 / p.g1;
    } else {
      const double x = c * a0 / d;
      if (!(x > -1)) return 0;
      t = std::log1p(x) / c;
    }
    if (t > 0 && t < L) zs[n++] = t;
    return n;
  }
  const double P = a0, third = -2 * f.beta * a0 - f.kappa * p.v0 - p.g1, Q = third + f.beta * P;
  if (f.kind == OSCILLATORY) {
    // e^{-beta t} (P cos rt + (Q / r) sin rt) = 0 where rt + phi is a multiple of pi.
    const double phi = std::atan2(f.root * P, Q);
    double k = std::floor(phi / PI) + 1;
    for (; n < cap; k += 1) {
      const double t = (k * PI - phi) / f.root;
      if (t <= 0) continue;
      if (t >= L) break;
      zs[n++] = t;
    }
  } else if (f.kind == OVERDAMPED) {
    if (Q != 0) {
      const double r = -P * f.root / Q;
      if (r > 0 && r < 1) {
        const double t = std::atanh(r) / f.root;
        if (t < L) zs[n++] = t;
      }
    }
  } else if (Q != 0) {
    const double t = -P / Q;
    if (t > 0 && t < L) zs[n++] = t;
  }
  return n;
}

class Runner {
 public:
  Runner(const Record& r, const Prepared& k, double fy, bool energies, History* history)
      : rec_(r), energies_(energies), history_(history), elastic_(k.elastic), yielding_(k.yielding) {
    h_ = k.h;
    w2_ = k.w2;
    beta_ = k.beta;
    uy_ = fy / w2_;
    alpha_ = k.alpha;
    elasticStep_ = k.elasticStep;
    yieldStep_ = k.yieldStep;
    shift_ = alpha_ > 0 ? (1 - alpha_) * uy_ / alpha_ : 0.0;
    tol_ = k.tol;
    elasticShort_ = k.elasticShort;
    yieldShort_ = k.yieldShort;
    quadratureRate_ = k.quadratureRate;
    invKappa_ = 1 / w2_;
    invRoot_ = 1 / elastic_.form.root;
  }

  void Go(Result& res) {
    const int n = static_cast<int>(rec_.acc.size());
    branch_ = ELASTIC;
    y_ = v_ = up_ = 0.0;
    hi_ = uy_;
    lo_ = -uy_;
    res = Result{};
    res.uy = uy_;
    res_ = &res;
    Sample();
    for (int i = 0; i + 1 < n; ++i) {
      Interval(i);
      Sample();
    }
    res.intervals = n > 0 ? n - 1 : 0;
    res.uFinal = U();
    res.plasticOffset = branch_ == ELASTIC ? up_ : res.uFinal - Force() / w2_;
    res.ductility = uy_ > 0 ? res.uMax / uy_ : 0.0;
    Energies& e = res.energy;
    e.input = input_;
    e.damping = damping_;
    e.kinetic = 0.5 * v_ * v_;
    const double u = U(), fep = Force() - alpha_ * w2_ * u;
    e.strain = 0.5 * alpha_ * w2_ * u * u + fep * fep / (2 * (1 - alpha_) * w2_);
    e.hysteretic = work_ - e.strain;
  }

 private:
  double U() const { return U(branch_, y_); }
  double U(int b, double y) const { return b == ELASTIC ? y + up_ : y - b * shift_; }
  double Force() const { return Force(branch_, y_); }
  double Force(int b, double y) const {
    return b == ELASTIC ? w2_ * y : b * (1 - alpha_) * w2_ * uy_ + alpha_ * w2_ * U(b, y);
  }
  double Load(int b) const { return b != ELASTIC && alpha_ == 0 ? b * w2_ * uy_ : 0.0; }
  const BranchForm& FormOfBranch(int b) const { return b == ELASTIC ? elastic_ : yielding_; }

  void Sample() {
    if (!history_) return;
    history_->u.push_back(U());
    history_->v.push_back(v_);
    history_->force.push_back(Force());
    history_->branch.push_back(static_cast<signed char>(branch_));
  }

  void Peak(double u, double t) {
    const double a = std::fabs(u);
    if (a >= res_->uMax) {
      res_->uMax = a;
      res_->tMax = t;
    }
  }

  // The energies of a piece of branch b from its start p over [0, L], ending at (y1, v1).
  void PieceEnergies(int b, const Piece& p, double L, double a0g, double slope, double y1, double v1) {
    if (L <= 0) return;
    const double u0 = U(b, p.y0), u1 = U(b, y1);
    if (b == ELASTIC) {
      work_ += 0.5 * w2_ * (y1 - p.y0) * (y1 + p.y0);
    } else {
      work_ += b * (1 - alpha_) * w2_ * uy_ * (u1 - u0) + 0.5 * alpha_ * w2_ * (u1 - u0) * (u1 + u0);
    }
    (void)v1;
    if (!energies_) return;
    const int m = std::max(1, static_cast<int>(std::ceil(0.5 * quadratureRate_ * L)));
    const double len = L / m;
    double in = 0, damp = 0;
    for (int j = 0; j < m; ++j) {
      const double mid = (j + 0.5) * len, half = 0.5 * len;
      for (int k = 0; k < 4; ++k) {
        for (const double side : {-1.0, 1.0}) {
          const double t = mid + side * half * GL_X[k];
          double y, v;
          p.At(t, y, v);
          in += GL_W[k] * half * (-(a0g + slope * t) * v);
          damp += GL_W[k] * half * (2 * beta_ * v * v);
        }
      }
    }
    input_ += in;
    damping_ += damp;
  }

  // The state at b of piece p; at the piece's end, the full-interval step's if there is one.
  void AtPoint(const Piece& p, double b, bool end, double& y, double& v) const {
    if (end && stepEnd_) {
      y = stepEnd_[0];
      v = stepEnd_[1];
    } else {
      p.At(b, y, v);
    }
  }

  // Searches a piece of the elastic branch on (0, L] for a yield; peaks of |u| up to it are taken. The
  // event's time and new branch, or branch ELASTIC when there is none.
  int SearchElastic(const Piece& p, double L, double t0, double& te) {
    double zs[66];
    const int nz = AccelerationZeros(p, L, zs, 64);
    zs[nz] = L;
    double a = 0, ya = p.y0, va = p.v0;
    auto velocity = [&](double t, double& val, double& d) {
      double y, v;
      p.At(t, y, v);
      val = v;
      d = p.AccAt(t, y, v);
    };
    // A monotone stretch (a, b] of y: a crossing of a yield level in it, or its end's peak.
    auto stretch = [&](double a1, double y1, double b1, double yb, double& at) {
      auto level = [&](double c) {
        return Root(
            [&](double t, double& val, double& d) {
              double y, v;
              p.At(t, y, v);
              val = y - c;
              d = v;
            },
            a1, b1, y1 - c, tol_);
      };
      if (y1 < hi_ && yb >= hi_) {
        at = level(hi_);
        return static_cast<int>(YIELD_UP);
      }
      if (y1 > lo_ && yb <= lo_) {
        at = level(lo_);
        return static_cast<int>(YIELD_DOWN);
      }
      Peak(yb + up_, t0 + b1);
      return static_cast<int>(ELASTIC);
    };
    for (int k = 0; k <= nz; ++k) {
      const double b = zs[k];
      double yb, vb;
      AtPoint(p, b, k == nz, yb, vb);
      if ((va < 0 && vb > 0) || (va > 0 && vb < 0)) {
        const double m = Root(velocity, a, b, va, tol_);
        double ym, vm;
        p.At(m, ym, vm);
        if (const int e = stretch(a, ya, m, ym, te); e != ELASTIC) return e;
        if (const int e = stretch(m, ym, b, yb, te); e != ELASTIC) return e;
      } else if (const int e = stretch(a, ya, b, yb, te); e != ELASTIC) {
        return e;
      }
      a = b;
      ya = yb;
      va = vb;
    }
    return ELASTIC;
  }

  // Searches a piece of yielding branch s on (0, L] for the unloading (s y' falls to zero).
  bool SearchYield(int s, const Piece& p, double L, double& te) {
    double zs[66];
    const int nz = AccelerationZeros(p, L, zs, 64);
    zs[nz] = L;
    double a = 0, wa = s * p.v0;
    for (int k = 0; k <= nz; ++k) {
      const double b = zs[k];
      double yb, vb;
      AtPoint(p, b, k == nz, yb, vb);
      const double wb = s * vb;
      if (wa > 0 && wb <= 0) {
        te = Root(
            [&](double t, double& val, double& d) {
              double y, v;
              p.At(t, y, v);
              val = s * v;
              d = s * p.AccAt(t, y, v);
            },
            a, b, wa, tol_);
        return true;
      }
      a = b;
      wa = wb;
    }
    return false;
  }

  // Changes branch at state (y, v) of branch from, at time t.
  void Switch(int to, double y, double v, double t) {
    const double u = U(branch_, y);
    if (to == ELASTIC) {
      const int s = branch_;
      const double x = alpha_ * u + s * (1 - alpha_) * uy_;
      up_ = u - x;
      y_ = x;
      if (s > 0) {
        hi_ = x;
        lo_ = x - 2 * uy_;
      } else {
        lo_ = x;
        hi_ = x + 2 * uy_;
      }
    } else {
      y_ = u + to * shift_;
      ++res_->excursions;
    }
    if (history_) history_->events.push_back({t, static_cast<Branch>(branch_), static_cast<Branch>(to), u});
    ++res_->events;
    branch_ = to;
    v_ = v;
  }

  // The fast test of a whole interval: true if it proves there is no event in it (and takes the peak).
  bool NoEvent(double y1, double v1, double g0, double g1, double t1) {
    const Form<double>& f = FormOfBranch(branch_).form;
    const double acc0 = Acceleration(f, y_, v_, g0), acc1 = Acceleration(f, y1, v1, g1);
    if (branch_ == ELASTIC) {
      if (!(y1 < hi_ && y1 > lo_)) return false;
      if (!elasticShort_ || !(acc0 * acc1 > 0)) return AmplitudeClear(g0, (g1 - g0) / h_, y1, t1);
      if (!(v_ * v1 < 0)) {
        Peak(y1 + up_, t1);
        return true;
      }
      // One extremum inside, bounded by the tangents at the ends.
      const double d0 = std::fabs(v_), d1 = std::fabs(v1);
      const double sum = (y_ * d1 + y1 * d0) / (d0 + d1), reach = d0 * d1 * h_ / (d0 + d1);
      const double margin = BOUND_MARGIN * (std::fabs(sum) + reach + uy_);
      if (v_ > 0) {
        const double bound = sum + reach + margin;
        if (!(bound < hi_)) return false;
        if (std::fabs(bound + up_) >= res_->uMax || std::fabs(y1 + up_) >= res_->uMax) return false;
      } else {
        const double bound = sum - reach - margin;
        if (!(bound > lo_)) return false;
        if (std::fabs(bound + up_) >= res_->uMax || std::fabs(y1 + up_) >= res_->uMax) return false;
      }
      return true;
    }
    if (!(branch_ * v1 > 0) || !(branch_ * v_ > 0)) return false;
    // s u' is monotone (u'' has no zero: the same sign at both ends of an interval shorter than its
    // half period, or on a branch where it has at most one zero), or has a maximum inside (u'' from
    // outward to inward): its least value is at an end.
    if (!yieldShort_) return false;
    if (!(acc0 * acc1 > 0) && !(branch_ * acc0 >= 0 && branch_ * acc1 <= 0)) return false;
    Peak(U(branch_, y1), t1);
    return true;
  }

  // The elastic branch over a whole interval from the current state: y = e^{-beta t} (Y cos + ...) +
  // q0 + q1 t stays within the homogeneous part's amplitude of the linear part. True if that keeps it
  // inside the yield levels and |u| below the peak so far.
  bool AmplitudeClear(double g0, double g1, double y1, double t1) {
    const double q1 = -g1 * invKappa_, q0 = (-g0 - 2 * beta_ * q1) * invKappa_;
    const double Y = y_ - q0, V = v_ - q1, S = (V + beta_ * Y) * invRoot_;
    const double line = q1 * h_;
    const double top = q0 + std::fmax(0.0, line), bottom = q0 + std::fmin(0.0, line);
    // The room the amplitude has: below the upper level and the peak, above the lower level and -peak.
    const double margin = BOUND_MARGIN * (std::fabs(q0) + std::fabs(line) + std::fabs(hi_) + std::fabs(lo_) +
                                          std::fabs(up_) + res_->uMax + uy_);
    const double room = std::fmin(std::fmin(hi_ - top, bottom - lo_),
                                  std::fmin(res_->uMax - up_ - top, bottom + up_ + res_->uMax)) - margin;
    if (!(room > 0) || !(Y * Y + S * S < room * room)) return false;
    Peak(y1 + up_, t1);
    return true;
  }

  void Interval(int i) {
    const double a0 = rec_.acc[static_cast<std::size_t>(i)], a1 = rec_.acc[static_cast<std::size_t>(i + 1)];
    const double t0 = static_cast<double>(i) * h_, t1 = static_cast<double>(i + 1) * h_;
    const double slope = (a1 - a0) / h_;
    {
      const double F = Load(branch_);
      double y1, v1;
      Apply(branch_ == ELASTIC ? elasticStep_ : yieldStep_, y_, v_, a0 + F, a1 + F, y1, v1);
      if (NoEvent(y1, v1, a0 + F, a1 + F, t1)) {
        const Piece p{&FormOfBranch(branch_), y_, v_, a0 + F, slope};
        PieceEnergies(branch_, p, h_, a0, slope, y1, v1);
        y_ = y1;
        v_ = v1;
        return;
      }
      // The search from the interval's start; without an event the step's end stands.
      double te;
      const Piece p{&FormOfBranch(branch_), y_, v_, a0 + F, slope};
      const double end[2] = {y1, v1};
      stepEnd_ = end;
      const bool found = Event(p, h_, t0, te);
      stepEnd_ = nullptr;
      if (!found) {
        PieceEnergies(branch_, p, h_, a0, slope, y1, v1);
        if (branch_ != ELASTIC) Peak(U(branch_, y1), t1);
        y_ = y1;
        v_ = v1;
        return;
      }
      Advance(p, te, a0, slope, t0);
    }
    // The rest of the interval, event to event on the closed forms.
    double tau = 0;
    for (int events = 1;; ++events) {
      tau = eventTime_;
      const double L = h_ - tau;
      const double F = Load(branch_);
      const Piece p{&FormOfBranch(branch_), y_, v_, a0 + slope * tau + F, slope};
      double te;
      if (L > 0 && events < EVENTS_PER_INTERVAL && Event(p, L, t0 + tau, te)) {
        Advance(p, te, a0 + slope * tau, slope, t0 + tau);
        eventTime_ += tau;
        continue;
      }
      double y1, v1;
      if (L > 0) {
        p.At(L, y1, v1);
      } else {
        y1 = y_;
        v1 = v_;
      }
      PieceEnergies(branch_, p, L, a0 + slope * tau, slope, y1, v1);
      y_ = y1;
      v_ = v1;
      Peak(U(), t1);
      return;
    }
  }

  // Whether piece p of the current branch has an event on (0, L]; its time in te and branch in next_.
  bool Event(const Piece& p, double L, double t0, double& te) {
    if (branch_ == ELASTIC) {
      const int to = SearchElastic(p, L, t0, te);
      if (to == ELASTIC) return false;
      next_ = to;
      return true;
    }
    // Unloading at the start itself: a tangential entry, velocity not outward and falling.
    const double w0 = branch_ * p.v0, dw0 = branch_ * p.AccAt(0, p.y0, p.v0);
    if (w0 <= 0 && dw0 <= 0) {
      te = 0;
      next_ = ELASTIC;
      return true;
    }
    if (!SearchYield(branch_, p, L, te)) return false;
    next_ = ELASTIC;
    return true;
  }

  // To the event at te of piece p, then onto the next branch; eventTime_ is te from p's start.
  void Advance(const Piece& p, double te, double ag0, double slope, double t0) {
    double ye, ve;
    if (te > 0) {
      p.At(te, ye, ve);
    } else {
      ye = p.y0;
      ve = p.v0;
    }
    PieceEnergies(branch_, p, te, ag0, slope, ye, ve);
    Peak(U(branch_, ye), t0 + te);
    Switch(next_, ye, ve, t0 + te);
    eventTime_ = te;
  }

  const Record& rec_;
  bool energies_;
  History* history_;
  Result* res_ = nullptr;
  const BranchForm& elastic_;
  const BranchForm& yielding_;
  double h_, w2_, beta_, uy_, alpha_, shift_, tol_, quadratureRate_, invKappa_, invRoot_;
  Step elasticStep_, yieldStep_;
  bool elasticShort_, yieldShort_;
  // The state: branch, its variable y and velocity; the plastic offset and yield levels of y on the
  // elastic branch.
  int branch_ = ELASTIC;
  double y_ = 0, v_ = 0, up_ = 0, hi_ = 0, lo_ = 0;
  int next_ = ELASTIC;
  const double* stepEnd_ = nullptr;  // the full-interval step's end state, during its search
  double eventTime_ = 0;
  double input_ = 0, damping_ = 0, work_ = 0;
};

bool Check(const Record& r, const Oscillator& o, std::string& error) {
  if (!(r.dt > 0) || !std::isfinite(r.dt)) {
    error = "the time step must be positive";
  } else if (r.acc.size() < 2) {
    error = "the record needs at least two points";
  } else if (!(o.period > 0) || !std::isfinite(o.period)) {
    error = "the period must be positive";
  } else if (!(o.zeta >= 0 && o.zeta < 1)) {
    error = "the damping ratio must be at least 0 and below 1";
  } else if (!(o.alpha >= 0 && o.alpha < 1)) {
    error = "the post-yield stiffness ratio alpha must be at least 0 and below 1";
  } else if (!(o.fy > 0) || !std::isfinite(o.fy)) {
    error = "the yield strength must be positive";
  } else {
    for (const double a : r.acc) {
      if (!std::isfinite(a)) {
        error = "the record holds a value that is not finite";
        return false;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

namespace detail {

Prepared PrepareOf(double period, double zeta, double alpha, double h) {
  Prepared k;
  k.h = h;
  const double omega = OmegaOf(period);
  k.w2 = omega * omega;
  k.beta = zeta * omega;
  k.alpha = alpha;
  k.elastic = BranchFormOf(k.beta, k.w2, h);
  k.yielding = BranchFormOf(k.beta, alpha * k.w2, h);
  const StepMatrix m = StepMatrixOf(omega, zeta, h);
  k.elasticStep = {m.A11, m.A12, m.A21, m.A22, m.B0X, m.B1X, m.B0V, m.B1V};
  k.yieldStep = StepOf(k.beta, alpha * k.w2, h);
  k.tol = TIME_TOLERANCE * h;
  k.elasticShort = k.elastic.form.root * h < PI;
  k.yieldShort = k.yielding.form.kind != OSCILLATORY || k.yielding.form.root * h < PI;
  k.quadratureRate = 2 * omega + 2 * k.beta;
  return k;
}

void RunPrepared(const Record& record, const Prepared& k, double fy, bool energies, History* history, Result& result) {
  Runner(record, k, fy, energies, history).Go(result);
}

}  // namespace detail

bool Run(const Record& record, const Oscillator& o, Result& result, std::string& error, bool energies) {
  if (!Check(record, o, error)) return false;
  const Prepared k = PrepareOf(o.period, o.zeta, o.alpha, record.dt);
  RunPrepared(record, k, o.fy, energies, nullptr, result);
  return true;
}

bool RunHistory(const Record& record, const Oscillator& o, History& history, std::string& error) {
  if (!Check(record, o, error)) return false;
  history = History{};
  const Prepared k = PrepareOf(o.period, o.zeta, o.alpha, record.dt);
  RunPrepared(record, k, o.fy, true, &history, history.result);
  return true;
}

ElasticPeak ElasticPeakOf(const Record& record, double period, double zeta) {
  PreciseOscillator p;
  p.period = period;
  p.zeta = zeta;
  PreciseRecord r;
  r.acc = record.acc;
  r.dt = record.dt;
  PreciseResponse(r, p);
  const double omega = OmegaOf(period);
  return {p.rd.value, omega * omega * p.rd.value};
}

}  // namespace inelastic
