# Reads a report (CR LF records) and checks the layout of its summaries, spectral tables, maxima rows
# and confirmation lines against the column tables of the report, field by field. Prints what it
# found, one fact a line, for the calling script to check the values:
#   OPTIONS MTIT|WRT|NHEAD|NEQ|RESOLUTION   (trailing blanks removed)
#   TITLE EQN                           (for each title page of a new motion name)
#   SUMMARY m PGD TPGD PGV TPGV PGA TPGA PGAG TPGAG DT NPTS NUSED
#   NOTE m UNEQUAL | NOTE m NOT-NORMALIZED | NOTE m NORMALIZED factor | NOTE m WARNING perlim dt
#   OSC m d routine PER TD TV TA        (one per period of the times pages)
#   ROW m d J PER FRQ RD RV PRV AA PAA RATIO
#   MAX m d RD RV PRV AA PAA RATIO
#   CONFIRM m d name
#   PAGES n
#   LAYOUT problem                      (and the exit status is 1)
# m counts the motions from 1, d the damping ratios of a motion from 1.

function layout(why) { print "LAYOUT line " at ": " why; bad = 1 }
function blanks(n,    s) { s = ""; while (n-- > 0) s = s " "; return s }
function repeat(c, n,    s) { s = ""; while (n-- > 0) s = s c; return s }
# True when text is an Fw.d field (w = its length): blanks, an optional minus, digits, a point and d
# decimals, with no zero before the point.
function isF(text, d,    t, re) {
  t = text
  sub(/^ +/, "", t)
  re = "^-?([1-9][0-9]*)?\\." repeat("[0-9]", d) "$"
  return t ~ re
}
function isI(text,    t) { t = text; sub(/^ +/, "", t); return t ~ /^-?[0-9]+$/ }
# A field's text without its leading blanks, after a check of its form.
function F(text, d) { if (!isF(text, d)) layout("'" text "' is not an F" length(text) "." d " field"); sub(/^ +/, "", text); return text }
function I(text) { if (!isI(text)) layout("'" text "' is not an I" length(text) " field"); sub(/^ +/, "", text); return text }
function expect(col, text) {
  if (substr(line, col, length(text)) != text) layout("expected '" text "' at column " col ", found '" substr(line, col, length(text)) "'")
}
function ends(n) { if (length(line) != n) layout("record of " length(line) " columns, expected " n) }
# Places texts at columns: place("6:NO.|13:PERIOD") builds the record.
function place(fields,    n, parts, i, col, text, s) {
  s = ""
  n = split(fields, parts, "|")
  for (i = 1; i <= n; ++i) {
    col = substr(parts[i], 1, index(parts[i], ":") - 1) + 0
    text = substr(parts[i], index(parts[i], ":") + 1)
    s = s blanks(col - 1 - length(s)) text
  }
  return s
}

BEGIN {
  HEAD7 = place("6:NO.|13:PERIOD|24:FREQ.|34:REL. DISP.|50:REL. VEL.|62:PSU.REL.VEL.|80:ABS. ACC.|92:PSU.ABS.ACC.|108:RATIO")
  HEAD8 = place("14:(SEC)|24:(HZ)|37:(CM)|51:(CM/SEC)|64:(CM/SEC)|82:(G'S)|96:(G'S)")
  m = 0; pages = 0
}

{
  at = NR
  if (substr($0, length($0)) != "\r") layout("record does not end with CR LF")
  sub(/\r$/, "")
  rec[NR] = $0
  total = NR
  if (length($0) > 114) layout("record longer than 114 columns")
  if (substr($0, 1, 1) == "1") ++pages
}

END {
  options()
  for (n = 1; n <= total; ++n) {
    line = rec[n]
    at = n
    if (line == "    DATA FOR EARTHQUAKE-") summary(n)
    else if (substr(line, 1, 15) == "1   RUN TITLE- ") title(n)
    else if (substr(line, 1, 13) == "0     DAMP = ") table(n)
    else if (line == "    ** UNEQUAL DT RECORD **") { if (rec[n - 1] != "") layout("no empty line before the unequal-step note"); print "NOTE", m, "UNEQUAL" }
    else if (line == "0                   ACCELEROGRAM WAS NOT NORMALIZED.") print "NOTE", m, "NOT-NORMALIZED"
    else if (substr(line, 1, 53) == "0" blanks(19) "ACCELEROGRAM WAS NORMALIZED BY A ") {
      expect(54, "FACTOR OF "); ends(69)
      print "NOTE", m, "NORMALIZED", F(substr(line, 64, 6), 3)
      line = rec[n + 1]; at = n + 1
      if (line != blanks(20) "THE ABOVE VALUES WERE COMPUTED FROM THE NORMALIZED ACCELEROGRAM.") layout("second line of the normalisation note")
    }
    else if (substr(line, 1, 61) == "0" blanks(19) "WARNING **** SPECTRAL VALUES COMPUTED AT ") {
      expect(62, "PERIODS LESS THAN "); expect(86, " SECS. ARE NOT RELIABLE"); ends(108)
      perlim = F(substr(line, 80, 6), 4)
      line = rec[n + 1]; at = n + 1
      expect(1, blanks(33) "SINCE THE TIME STEP IS "); expect(63, " SECS."); ends(68)
      print "NOTE", m, "WARNING", perlim, F(substr(line, 57, 6), 4)
    }
    else if (substr(line, 1, 24) == "0       DAMPING RATIO = ") times(n)
    else if (line ~ /^ (CMPMAX|UCMPMX) PER = /) oscillator(line)
    else if (substr(line, 1, 74) == "0THE ABOVE VALUES HAVE BEEN WRITTEN ON SYSTEM FILES  UNDER THE FILE NAMED ") {
      ends(114)
      name = substr(line, 75); sub(/ +$/, "", name)
      print "CONFIRM", m, d, name
    }
  }
  print "PAGES", pages
  exit bad
}

function trimmed(text) { sub(/ +$/, "", text); return text }

function options() {
  at = 1
  if (rec[1] != "1   PROGRAM KORVAB VERSION KORVAM DESIGN VERIFIED 2  FEB 82" || rec[2] != "" || rec[4] != "" \
      || rec[5] != "    LISTING OF OPTIONS INPUT TO THE RUN-- " || rec[7] != "" || rec[9] != "" || rec[11] != "" \
      || rec[13] != "" || rec[15] != "0        SEE USER'S GUIDE FOR EXPLANATIONS, IF NECESSARY") {
    layout("option listing")
  }
  line = rec[3]; at = 3; expect(1, "    RUN-- "); ends(70)
  line = rec[6]; at = 6; expect(1, "0        MTIT  = "); ends(77)
  if (substr(rec[6], 18) != substr(rec[3], 11)) layout("the two titles of the option listing differ")
  line = rec[8]; at = 8; expect(1, "         WRT    = "); ends(19)
  line = rec[10]; at = 10; expect(1, "         NHEAD  = "); ends(20)
  line = rec[12]; at = 12; expect(1, "         NEQ    = "); ends(23)
  line = rec[14]; at = 14; expect(1, "         RESOLUTION : "); ends(70)
  print "OPTIONS", trimmed(substr(rec[3], 11)) "|" substr(rec[8], 19) "|" I(substr(rec[10], 19, 2)) "|" \
        I(substr(rec[12], 19, 5)) "|" trimmed(substr(rec[14], 23))
}

function title(n) {
  line = rec[n]; at = n; ends(75)
  line = rec[n + 2]; at = n + 2; expect(1, "    EARTHQUAKE NAME- "); ends(81)
  if (rec[n + 1] != "" || rec[n + 3] != "") layout("title page")
  if (rec[n + 2] != lastTitle) print "TITLE", trimmed(substr(rec[n + 2], 22))
  lastTitle = rec[n + 2]
}

function summary(n,    v, k, empty) {
  ++m; d = 0; lastJ = 0; od = 0; newDamping = 1
  if (rec[n - 3] != "0" || rec[n - 2] != "" || rec[n - 1] != "") layout("the summary does not open with '0' and two empty records")
  split("1 3 5 8 10 12", empty, " ")
  for (k = 1; k <= 6; ++k) if (rec[n + empty[k]] != "") layout("record " n + empty[k] " of the summary is not empty")
  line = rec[n + 2]; at = n + 2
  expect(1, blanks(20) "MAX. DISPLACEMENT = "); expect(51, " CM." blanks(8) "AT TIME = "); expect(83, " SECS"); ends(87)
  v = F(substr(line, 41, 10), 5) " " F(substr(line, 73, 10), 5)
  line = rec[n + 4]; at = n + 4
  expect(1, blanks(20) "MAX. VELOCITY     = "); expect(51, " CM/SEC" blanks(5) "AT TIME = "); expect(83, " SECS"); ends(87)
  v = v " " F(substr(line, 41, 10), 5) " " F(substr(line, 73, 10), 5)
  line = rec[n + 6]; at = n + 6
  expect(1, blanks(20) "MAX. ACCELERATION = "); expect(51, " CM/SEC**2  AT TIME = "); expect(83, " SECS"); ends(87)
  v = v " " F(substr(line, 41, 10), 5) " " F(substr(line, 73, 10), 5)
  line = rec[n + 7]; at = n + 7
  expect(1, blanks(38) "="); expect(50, " G'S" blanks(9) "AT TIME = "); expect(83, " SECS"); ends(87)
  v = v " " F(substr(line, 40, 10), 5) " " F(substr(line, 73, 10), 5)
  line = rec[n + 9]; at = n + 9
  expect(1, blanks(20) "TIME STEP = "); expect(43, " SECS"); ends(47)
  v = v " " F(substr(line, 33, 10), 5)
  line = rec[n + 11]; at = n + 11
  expect(1, blanks(20) "NUMBER OF POINTS IN THE ACCELEROGRAM = "); ends(64)
  v = v " " I(substr(line, 60, 5))
  line = rec[n + 13]; at = n + 13
  expect(1, blanks(20) "NUMBER OF POINTS USED IN RESPONSE COMPUTATION = "); ends(73)
  v = v " " I(substr(line, 69, 5))
  print "SUMMARY", m, v
}

function times(n,    k) {
  line = rec[n]; at = n
  ends(28)
  if (newDamping) { ++od; newDamping = 0 }
  print "TIMES", m, od, F(substr(line, 25, 4), 2)
  if (rec[n - 4] !~ /^1   RUN TITLE- /) layout("the times heading does not follow a title page")
  if (rec[n + 1] != "" || rec[n + 2] != blanks(19) "TIMES AT WHICH MAXIMUM SPECTRAL VALUES OCCUR" \
      || rec[n + 3] != blanks(19) repeat("*", 43) "," || rec[n + 4] != blanks(20) "TD = TIME FOR MAX. RELATIVE DISP." \
      || rec[n + 5] != blanks(20) "TV = TIME FOR MAX. RELATIVE VEL. " \
      || rec[n + 6] != blanks(20) "TA = TIME FOR MAX. ABSOLUTE ACC." || rec[n + 7] != "") {
    layout("times heading")
  }
}

function oscillator(text,    r) {
  line = text
  r = substr(line, 2, 6)
  expect(8, " PER = "); expect(21, blanks(5) "TIMES FOR MAXIMA --   ")
  if (r == "CMPMAX") {
    expect(48, "TD ="); expect(60, "   TV ="); expect(75, "   TA ="); ends(89)
    print "OSC", m, od, r, F(substr(line, 15, 6), 3), F(substr(line, 52, 8), 4), F(substr(line, 67, 8), 4), F(substr(line, 82, 8), 4)
  } else {
    expect(48, "TD = "); expect(61, "   TV = "); expect(77, "   TA = "); ends(92)
    print "OSC", m, od, r, F(substr(line, 15, 6), 3), F(substr(line, 53, 8), 4), F(substr(line, 69, 8), 4), F(substr(line, 85, 8), 4)
  }
}

function table(n,    damp, k, j, v, c, x, width, dec, start) {
  line = rec[n]; at = n
  ends(18)
  damp = F(substr(line, 14, 5), 3)
  if (rec[n + 1] != "" || rec[n + 2] != blanks(49) "SPECTRAL VALUES" || rec[n + 3] != blanks(49) repeat("*", 15) \
      || rec[n + 4] != "" || rec[n + 5] != "" || rec[n + 6] != HEAD7 || rec[n + 7] != HEAD8 || rec[n + 8] != "") {
    layout("spectral heading of DAMP = " substr(line, 14, 5))
  }
  if (rec[n - 4] !~ /^1   RUN TITLE- /) layout("the spectral heading does not follow a title page")
  split("29 44 59 74 89 104", start, " ")
  for (k = n + 9; k <= total && rec[k] ~ /^ +[0-9]+ /; ++k) {
    line = rec[k]; at = k
    ends(112)
    j = I(substr(line, 1, 8)) + 0
    if (j == 1) { ++d; lastJ = 0; delete maxv }
    if (j != lastJ + 1) layout("row " j " follows row " lastJ)
    if ((j - 1) % 40 == 0 && k != n + 9) layout("row " j " does not open a page")
    if ((j - 1) % 40 != 0 && k == n + 9) layout("page opens with row " j)
    lastJ = j
    v = j " " F(substr(line, 9, 10), 3) " " F(substr(line, 19, 10), 2)
    for (c = 1; c <= 6; ++c) {
      width = c < 6 ? 15 : 9; dec = c < 6 ? 5 : 3
      x = F(substr(line, start[c], width), dec)
      if (!(c in maxv) || x + 0 > maxv[c] + 0) maxv[c] = x
      v = v " " x
    }
    print "ROW", m, d, v
  }
  line = rec[k]; at = k
  if (line ~ /^1   RUN TITLE- /) return
  if (line != "" || rec[k + 1] != blanks(5) repeat("-", 107) || rec[k + 2] != "" || rec[k + 4] != "") {
    layout("maxima rows after row " lastJ)
    return
  }
  line = rec[k + 3]; at = k + 3
  expect(1, "     MAXIMUM VALUES" blanks(9)); ends(112)
  v = ""
  for (c = 1; c <= 6; ++c) {
    width = c < 6 ? 15 : 9; dec = c < 6 ? 5 : 3
    x = F(substr(line, start[c], width), dec)
    if (x + 0 != (c in maxv ? maxv[c] + 0 : 0)) layout("maximum " c " is " x ", the largest value of its column is " maxv[c])
    v = v " " x
  }
  newDamping = 1
  print "MAX", m, d, v
}
