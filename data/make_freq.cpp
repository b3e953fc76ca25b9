// Writes the standard frequency set FREQ.DAT to standard output: 143 frequencies in hertz,
// f(k) = 0.05 * 2000**((k-1)/142) for k = 1 to 143, from 0.05 Hz to 100 Hz in increasing order,
// each with 6 significant digits in an 11-column field, seven to a line. The program reads the file
// list-directed and takes PER(J) = 1/FREQ(144-J), so its reports list the periods from 0.01 s to 20 s.
#include <cmath>
#include <cstdio>

int main() {
  constexpr int NFREQ = 143;
  constexpr int PER_LINE = 7;
  for (int k = 1; k <= NFREQ; ++k) {
    // No exact value lies within 4e-9 (relative) of a rounding boundary of its sixth digit, far
    // beyond the error of pow in double precision, so every printed digit is the correctly rounded one.
    const double f = 0.05 * std::pow(2000.0, (k - 1) / 142.0);
    std::printf("%#11.6g", f);
    if (k % PER_LINE == 0 || k == NFREQ) std::printf("\n");
  }
  return 0;
}
