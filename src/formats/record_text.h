#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record_file.h"

// The PEER header's lines: a title, the event, the kind of series, the count and step.
constexpr int PEER_HEADER_LINES = 4;

// The longest line a record file may hold, as korvab reads a file: the characters before its LF.
constexpr std::size_t MAX_RECORD_LINE = 1 << 20;

// The lines of a record file, held in one buffer, and the conversions its readers share.
class RecordText {
 public:
  RecordText() = default;
  RecordText(const RecordText&) = delete;  // the lines are views of `bytes`
  RecordText& operator=(const RecordText&) = delete;

  std::string path;

  // "path:line: " for line k (from 1); "path: " for 0.
  std::string At(int k) const;
  int count() const { return static_cast<int>(starts_.size()); }
  // Line i (from 0) without its line end (LF, or CR LF).
  std::string_view line(std::size_t i) const;
  // Line k (from 1); empty beyond the last.
  std::string_view Line(int k) const { return k >= 1 && k <= count() ? line(static_cast<std::size_t>(k - 1)) : ""; }

 private:
  friend RecordResult LoadRecordText(const std::string& path, RecordText& text);
  std::string bytes_;
  std::vector<std::size_t> starts_;  // where each line starts in bytes_
};

// Reads the whole file: a UTF-8 byte-order mark at its start is dropped, lines end at LF and a CR
// right before it is dropped. A directory, a file that cannot be opened or read (unreadable, with
// its errno), or a line longer than MAX_RECORD_LINE, found before more of the file is read, gives
// the failure; otherwise an empty result.
RecordResult LoadRecordText(const std::string& path, RecordText& text);

// The readers of each layout on a file's text.
RecordResult ReadPeerText(const RecordText& text);
RecordResult ReadCosmosText(const RecordText& text);
RecordResult ReadSmcText(const RecordText& text);
RecordResult ReadColumnsText(const RecordText& text, const ReadOptions& options);

// A numeric field as the deck's F, E, D and G edits read it: blanks ignored, a blank field 0.0,
// `decimals` implied without a point, the float correctly rounded. False with the reason.
bool ConvertField(std::string_view field, int decimals, float* value, std::string& why);
// An integer field (blanks ignored, a blank field 0).
bool ConvertIntegerField(std::string_view field, long* value, std::string& why);

// The numbers of a line separated by blanks, tabs or single commas. False (with the reason) for an
// empty value between two commas or a token that is not a number.
struct Token {
  int column;  // first column, from 1
  std::string_view text;
};
bool SplitTokens(std::string_view line, std::vector<Token>& tokens, std::string& why);

// The first `count` fields of `width` columns of a value line, appended to `out`; a field that is
// blank or missing, or anything after the last field, is refused. False with the column and reason.
bool ReadFixedFields(std::string_view line, int width, int decimals, int count, std::vector<float>& out,
                     std::string& why);

// The values of lines[first ..] that hold numbers, separated as SplitTokens takes them, appended to
// `out` until `limit` are read (no limit when negative). Blank lines and, when `comments`, lines
// starting with '#' are passed over. False with "path:line: reason".
struct ValueScan {
  int lastLine = 0;            // the line of the last value
  bool blankAmong = false;     // a blank line stands among the value lines
  bool commentAmong = false;   // a comment line stands among them
};
bool ReadTokenValues(const RecordText& text, int first, int limit, bool comments, std::vector<float>& out,
                     ValueScan& scan, std::string& error);

// A number for a message: "0.005", "1e+06".
std::string ShowNumber(double value);

// A format of one repeated descriptor, "(8F10.5)", "(10I8)", "( 5E16.7)": its parts. False for any other.
struct SimpleFormat {
  int repeat = 1;
  char letter = 'F';
  int width = 0;
  int decimals = 0;
};
bool ParseSimpleFormat(std::string_view text, SimpleFormat& format);

// Fields of `width` columns in which every token of every line of lines[first .. last] stands, with
// the same number of tokens on each but the last line: the width, or 0 when there is none. Lines
// with tabs or commas have none.
int FixedWidthOf(const RecordText& text, int first, int last, int perLine);

// True when the line holds one number or more and nothing else.
bool HoldsOnlyNumbers(std::string_view line);

std::string Trim(std::string_view text);
std::string Upper(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view start);
bool ContainsNoCase(std::string_view text, std::string_view part);

RecordResult Fail(const std::string& message);
RecordResult Unreadable(const std::string& message, int error);  // the file could not be opened or read: errno
