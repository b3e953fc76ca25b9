/* The peers' way of computing a record's spectra, for bench/spectra_bench.py to time korvab-spectra
 * against: the textbook state-transition recurrence of the linear oscillator (the exact step for a
 * ground acceleration linear over each interval), in plain scalar double precision, one step per
 * interval, the peaks taken at the points. One process per record.
 *
 *   peer_spectra PERIODS DAMPING RECORD OUTPUT
 *
 * PERIODS: a file of periods (s), separated by blanks or line ends. DAMPING: the damping ratios,
 * separated by commas (0 <= ratio < 1). RECORD: lines of a time (s) and an acceleration (g), on a
 * uniform step. OUTPUT: one row per damping ratio and period, every number as %.17g:
 *   damping period rd_cm rv_cm_s prv_cm_s aa_g paa_g ratio t_rd_s t_rv_s t_aa_s
 *   pgd_cm t_pgd_s pgv_cm_s t_pgv_s pga_g t_pga_s
 * Exit status 0, or 1 with a message when a file cannot be read or written or holds no numbers. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define G_CM 981.0

static void Fail(const char* what, const char* name) {
  fprintf(stderr, "peer_spectra: %s: %s\n", name, what);
  exit(1);
}

/* Every number of a file, or of a list of numbers separated by commas. */
static double* ReadNumbers(FILE* f, const char* name, size_t* count) {
  size_t n = 0, capacity = 1024;
  double* v = malloc(capacity * sizeof *v);
  if (!v) Fail("out of memory", name);
  while (fscanf(f, " %lf", &v[n]) == 1) {
    if (++n == capacity) {
      capacity *= 2;
      v = realloc(v, capacity * sizeof *v);
      if (!v) Fail("out of memory", name);
    }
  }
  if (!feof(f) || n == 0) Fail("holds something other than numbers", name);
  *count = n;
  return v;
}

static double* ReadFile(const char* name, size_t* count) {
  FILE* f = fopen(name, "r");
  if (!f) Fail("cannot be opened", name);
  double* v = ReadNumbers(f, name, count);
  fclose(f);
  return v;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: peer_spectra PERIODS DAMPING RECORD OUTPUT\n");
    return 2;
  }
  size_t nper, ndamp, nvalues;
  double* periods = ReadFile(argv[1], &nper);
  char* list = strdup(argv[2]);
  for (char* c = list; *c; ++c) {
    if (*c == ',') *c = ' ';
  }
  FILE* dampingText = fmemopen(list, strlen(list), "r");
  double* damping = ReadNumbers(dampingText, "DAMPING", &ndamp);
  fclose(dampingText);
  double* pairs = ReadFile(argv[3], &nvalues);
  if (nvalues % 2 != 0 || nvalues < 4) Fail("does not hold pairs of a time and a value", argv[3]);
  const size_t n = nvalues / 2;
  const double t0 = pairs[0], dt = pairs[2] - pairs[0];
  double* a = malloc(n * sizeof *a);  /* cm/s**2 */
  if (!a) Fail("out of memory", argv[3]);
  for (size_t i = 0; i < n; ++i) a[i] = pairs[2 * i + 1] * G_CM;

  /* The ground motion: the peak acceleration, and the velocity and displacement integrated exactly
   * for the linear acceleration, with their peaks at the points. */
  double pga = 0, tpga = t0, pgv = 0, tpgv = t0, pgd = 0, tpgd = t0, v = 0, d = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      d += dt * v + dt * dt * (2 * a[i - 1] + a[i]) / 6;
      v += dt * (a[i - 1] + a[i]) / 2;
    }
    const double t = t0 + i * dt;
    if (fabs(a[i]) >= pga) pga = fabs(a[i]), tpga = t;
    if (fabs(v) >= pgv) pgv = fabs(v), tpgv = t;
    if (fabs(d) >= pgd) pgd = fabs(d), tpgd = t;
  }
  const double pgag = pga / G_CM;

  FILE* out = fopen(argv[4], "w");
  if (!out) Fail("cannot be opened for writing", argv[4]);
  for (size_t k = 0; k < ndamp; ++k) {
    const double z = damping[k];
    for (size_t j = 0; j < nper; ++j) {
      /* x'' + 2 z w x' + w^2 x = -a(t), a linear over each step: x(i+1) = A x(i) + B (a(i), a(i+1)). */
      const double w = 2 * M_PI / periods[j], s1 = sqrt(1 - z * z), wd = w * s1;
      const double e = exp(-z * w * dt), s = sin(wd * dt), c = cos(wd * dt);
      const double a11 = e * (z / s1 * s + c), a12 = e * s / wd;
      const double a21 = -w / s1 * e * s, a22 = e * (c - z / s1 * s);
      const double t1 = (2 * z * z - 1) / (w * w * dt), t2 = 2 * z / (w * w * w * dt);
      const double b11 = e * ((t1 + z / w) * s / wd + (t2 + 1 / (w * w)) * c) - t2;
      const double b12 = -e * (t1 * s / wd + t2 * c) - 1 / (w * w) + t2;
      const double b21 = e * ((t1 + z / w) * (c - z / s1 * s) - (t2 + 1 / (w * w)) * (wd * s + z * w * c)) +
                         1 / (w * w * dt);
      const double b22 = -e * (t1 * (c - z / s1 * s) - t2 * (wd * s + z * w * c)) - 1 / (w * w * dt);
      const double k1 = 2 * z * w, k2 = w * w;
      double x = 0, xv = 0, rd = 0, rv = 0, aa = 0;
      size_t ird = 0, irv = 0, iaa = 0;
      for (size_t i = 0; i + 1 < n; ++i) {
        const double x1 = a11 * x + a12 * xv + b11 * a[i] + b12 * a[i + 1];
        const double v1 = a21 * x + a22 * xv + b21 * a[i] + b22 * a[i + 1];
        x = x1;
        xv = v1;
        const double at = fabs(k1 * xv + k2 * x);
        if (fabs(x) >= rd) rd = fabs(x), ird = i + 1;
        if (fabs(xv) >= rv) rv = fabs(xv), irv = i + 1;
        if (at >= aa) aa = at, iaa = i + 1;
      }
      fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", z, periods[j], rd, rv,
              w * rd, aa / G_CM, w * w * rd / G_CM, aa / G_CM / pgag, t0 + ird * dt, t0 + irv * dt, t0 + iaa * dt);
      fprintf(out, " %.17g %.17g %.17g %.17g %.17g %.17g\n", pgd, tpgd, pgv, tpgv, pgag, tpga);
    }
  }
  if (fclose(out) != 0) Fail("cannot be written", argv[4]);
  free(a);
  free(pairs);
  free(damping);
  free(list);
  free(periods);
  return 0;
}
