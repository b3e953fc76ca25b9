/*
 * Passes each path to a shared reader and turns the status it reports into exceptions: FileError
 * carries the error number of a failed read, BadFile the reader's message about wrong contents.
 */
#include "files.h"

#include "frequency_file.h"
#include "period_set.h"
#include "spectral_data_file.h"

std::vector<float> ReadStandardPeriods(const std::string& path) {
  FrequencyFile f = ReadFrequencyFile(path, NFREQ);
  if (f.status == FrequencyFile::Status::FileError) throw FileError{f.error, path};
  if (f.status == FrequencyFile::Status::BadData) throw BadFile(f.message);
  return f.PER;
}

DataFile ReadDataFile(const std::string& path) {
  SpectralFile file;
  const SpectralFileOutcome outcome = ReadSpectralDataFile(path, file);
  if (outcome.status == ReadStatus::FileError) throw FileError{outcome.error, path};
  if (outcome.status == ReadStatus::BadData) throw BadFile(outcome.message);
  DataFile out;
  // The length is given explicitly, so the whole field is taken, padding included, and no
  // terminator is needed.
  out.title.assign(file.MTIT, sizeof file.MTIT);
  out.name.assign(file.EQN, sizeof file.EQN);
  out.NPER = file.NPER;
  out.DAMP = file.DAMP;
  for (const SpectralRow& row : file.rows) {
    out.PER.push_back(row.PER);
    out.RD.push_back(row.RD);
    out.RV.push_back(row.RV);
    out.PRV.push_back(row.PRV);
    out.AA.push_back(row.AA);
    out.PAA.push_back(row.PAA);
    out.RATIO.push_back(row.RATIO);
  }
  return out;
}
