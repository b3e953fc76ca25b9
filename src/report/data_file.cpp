#include <cstdio>
#include <cstring>

#include "deck.h"
#include "fatal.h"
#include "report.h"
#include "statement.h"

using Extended = long double;

void WriteDataFile(int ieq, const RunOptions& run, const Motion& motion, const PeriodSet& periods, float damp,
                     const SpectralTable& table) {
  if (run.WRT[0] != 'W') return;

  std::int32_t IDAMP = DampingThousandths(damp);
  std::int32_t D1 = IDAMP / 100;
  std::int32_t D2 = (IDAMP - 100 * D1) / 10;
  std::int32_t D3 = IDAMP - 100 * D1 - 10 * D2;
  char SUFFIX[4];
  Unit internal;
  MakeInternalUnit(internal, SUFFIX, 4);
  Statement st = BeginWrite(internal, Compiled<SUFFIX_FMT>());
  Write(st, D1);
  Write(st, D2);
  Write(st, D3);
  EndStatement(st);

  int stem = 0;
  while (stem < 20 && motion.OUTFIL[stem] != ' ') ++stem;
  // The file's name, blank padded as the confirmation line shows it.
  char DATFIL[40];
  std::memset(DATFIL, ' ', sizeof DATFIL);
  std::memcpy(DATFIL, motion.OUTFIL, static_cast<std::size_t>(stem));
  std::memcpy(DATFIL + stem, SUFFIX, 4);

  char name[41];
  std::memcpy(name, DATFIL, static_cast<std::size_t>(stem + 4));
  name[stem + 4] = '\0';
  // A NUL would cut the name short, and the file written would be another one (FREQ.DAT, say).
  char shown[2 * sizeof name];
  if (NameHoldsNul(name, stem + 4, shown, sizeof shown)) {
    FatalStop("%s: cannot create the spectral data file: the stem on the data card holds a NUL character", shown);
  }
  char role[56];
  std::snprintf(role, sizeof role, "the spectral data file of motion %d", ieq);
  const FileUse use{role, true, true, "choose another stem on the data card",
                    "the report's confirmation line names a file that was not written", "spectral data file", ieq};
  Unit& unit = LookUpUnit(DATA_FILE_UNIT);
  char cause[200];
  if (!OpenUnit(unit, name, false, OpenStatus::Unknown, cause, sizeof cause, &use)) {
    FatalStop("%s: cannot create the spectral data file: %s", name, cause);
  }

  for (const auto* title : {&run.MTIT, &motion.EQN}) {
    st = BeginWrite(unit, Compiled<DATA_FILE_TITLE_FMT>());
    for (const auto& piece : *title) WriteChars(st, piece, 6);
    EndStatement(st);
  }
  st = BeginWrite(unit, Compiled<DATA_FILE_COUNT_FMT>());
  Write(st, periods.NPER);
  Write(st, damp);
  WriteChars(st, DATA_FILE_LEGEND, sizeof DATA_FILE_LEGEND - 1);
  EndStatement(st);

  st = BeginWrite(unit, Compiled<DATA_FILE_ROW_FMT>());
  for (std::int32_t j = 1; j <= periods.NPER; ++j) {
    Write(st, j);
    Write(st, periods.PER[j]);
    for (int c = 0; c < REPORT_COLUMNS; ++c) Write(st, table.value[j][c]);
  }
  EndStatement(st);

  // The confirmation stands in the report only once the file is complete. A device (CON.050) has
  // nothing to complete: its line is ended when it is disconnected, after the confirmation.
  const bool file = unit.kind == UnitKind::File;
  if (file && !CloseUnit(unit, cause, sizeof cause)) FatalStop("%s: WRITE: %s", name, cause);

  st = BeginWrite(LookUpUnit(REPORT_UNIT), Compiled<CONFIRMATION_FMT>());
  WriteChars(st, DATFIL, 40);
  EndStatement(st);

  if (!file && !CloseUnit(unit, cause, sizeof cause)) FatalStop("%s: WRITE: %s", name, cause);
}
