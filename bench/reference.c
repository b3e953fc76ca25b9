/* The textbook double-precision recurrence, for comparing korvab with a plain program of the kind an
 * engineer writes: reads a deck (the cards korvab reads: option card, damping list, period list when
 * column 62 holds U, then per motion its name card, data card, data-file card, header cards and
 * values), takes the values with fscanf("%f"), computes each oscillator's coefficients once in double
 * (exp, sin, cos: the state-transition form exact for an acceleration linear between points), steps
 * once per interval in double, and writes RD (cm), RV (cm/s) and AA (g) with printf("%.6e").
 *
 *     reference DECK OUTPUT
 *
 * Built -O2 without fast-math (bench/CMakeLists.txt). Uniform steps only; the standard periods come
 * from FREQ.DAT in the current directory. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define G 981.0

static int Field(const char* line, int from, int to) { /* columns from..to, 1-based, as an integer */
  char buf[32];
  int n = 0;
  size_t len = strlen(line);
  for (int c = from; c <= to && (size_t)c <= len; ++c) buf[n++] = line[c - 1];
  buf[n] = 0;
  return atoi(buf);
}

static double RealField(const char* line, int from, int to) {
  char buf[32];
  int n = 0;
  size_t len = strlen(line);
  for (int c = from; c <= to && (size_t)c <= len; ++c) buf[n++] = line[c - 1];
  buf[n] = 0;
  return atof(buf);
}

static void RestOfLine(FILE* f) {
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n') {
  }
}

static void Fail(const char* what) {
  fprintf(stderr, "reference: %s\n", what);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: reference DECK OUTPUT");
  FILE* deck = fopen(argv[1], "r");
  FILE* out = fopen(argv[2], "w");
  if (!deck || !out) Fail("cannot open the deck or the output");
  char line[512];
  if (!fgets(line, sizeof line, deck)) Fail("no option card");
  const int user = strlen(line) >= 62 && line[61] == 'U';
  const int nhead = Field(line, 67, 68);
  const int neq = Field(line, 76, 80);
  int ndamp = 0;
  if (fscanf(deck, "%d", &ndamp) != 1 || ndamp < 0) Fail("no damping list");
  double* damp = malloc(sizeof(double) * (ndamp + 1));
  for (int k = 0; k < ndamp; ++k) {
    float v;
    if (fscanf(deck, "%f", &v) != 1) Fail("short damping list");
    damp[k] = v;
  }
  RestOfLine(deck);
  int nper = 0;
  double* per = NULL;
  if (user) {
    if (fscanf(deck, "%d", &nper) != 1 || nper < 0) Fail("no period list");
    per = malloc(sizeof(double) * (nper + 1));
    for (int j = 0; j < nper; ++j) {
      float v;
      if (fscanf(deck, "%f", &v) != 1) Fail("short period list");
      per[j] = v;
    }
    RestOfLine(deck);
  } else {
    FILE* freq = fopen("FREQ.DAT", "r");
    if (!freq) Fail("no FREQ.DAT");
    nper = 143;
    per = malloc(sizeof(double) * nper);
    float f[143];
    for (int j = 0; j < nper; ++j) {
      if (fscanf(freq, "%f", &f[j]) != 1) Fail("short FREQ.DAT");
    }
    fclose(freq);
    for (int j = 0; j < nper; ++j) per[j] = 1.0 / f[nper - 1 - j];
  }
  double* acc = NULL;
  int capacity = 0;
  for (int m = 0; m < neq; ++m) {
    char name[512];
    if (!fgets(name, sizeof name, deck)) Fail("no motion name card");
    if (!fgets(line, sizeof line, deck)) Fail("no motion data card");
    const int npts = Field(line, 1, 5);
    int nused = Field(line, 6, 10);
    const double dt = RealField(line, 11, 20);
    if (nused <= 0 || nused > npts) nused = npts;
    if (npts <= 0 || dt <= 0.0) Fail("the reference takes uniform steps only");
    char file[512];
    if (!fgets(file, sizeof file, deck)) Fail("no data-file card");
    char* s = file;
    while (*s == ' ') ++s;
    char* e = s + strlen(s);
    while (e > s && (e[-1] == '\n' || e[-1] == '\r' || e[-1] == ' ')) --e;
    *e = 0;
    FILE* values = deck;
    if (*s) {
      values = fopen(s, "r");
      if (!values) Fail("cannot open a data file");
    }
    for (int h = 0; h < nhead; ++h) {
      if (!fgets(line, sizeof line, values)) Fail("short header");
    }
    if (npts > capacity) {
      capacity = npts;
      acc = realloc(acc, sizeof(double) * capacity);
    }
    for (int i = 0; i < npts; ++i) {
      float v;
      if (fscanf(values, "%f", &v) != 1) Fail("short record");
      acc[i] = v * G;
    }
    if (values != deck) {
      fclose(values);
    } else {
      RestOfLine(deck);
    }
    fprintf(out, "%s", name);
    for (int k = 0; k < ndamp; ++k) {
      const double z = damp[k];
      for (int j = 0; j < nper; ++j) {
        const double w = 2.0 * M_PI / per[j], h = dt;
        const double wd = w * sqrt(1.0 - z * z);
        const double E = exp(-z * w * h), S = sin(wd * h), C = cos(wd * h);
        const double k1 = (2.0 * z * z - 1.0) / (w * w * h), k2 = 2.0 * z / (w * w * w * h);
        const double a11 = E * (z * w / wd * S + C), a12 = E * S / wd;
        const double a21 = -w * w / wd * E * S, a22 = E * (C - z * w / wd * S);
        const double b11 = E * ((k1 + z / w) * S / wd + (k2 + 1.0 / (w * w)) * C) - k2;
        const double b12 = -E * (k1 * S / wd + k2 * C) - 1.0 / (w * w) + k2;
        const double b21 =
            E * ((k1 + z / w) * (C - z * w / wd * S) - (k2 + 1.0 / (w * w)) * (wd * S + z * w * C)) + 1.0 / (w * w * h);
        const double b22 = -E * (k1 * (C - z * w / wd * S) - k2 * (wd * S + z * w * C)) - 1.0 / (w * w * h);
        double x = 0.0, v = 0.0, rd = 0.0, rv = 0.0, aa = 0.0;
        for (int i = 0; i + 1 < nused; ++i) {
          const double x1 = a11 * x + a12 * v + b11 * acc[i] + b12 * acc[i + 1];
          const double v1 = a21 * x + a22 * v + b21 * acc[i] + b22 * acc[i + 1];
          x = x1;
          v = v1;
          if (fabs(x) > rd) rd = fabs(x);
          if (fabs(v) > rv) rv = fabs(v);
          const double a = fabs(2.0 * z * w * v + w * w * x);
          if (a > aa) aa = a;
        }
        fprintf(out, "%.6e %.6e %.6e\n", rd, rv, aa / G);
      }
    }
  }
  fclose(out);
  return 0;
}
