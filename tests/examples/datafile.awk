# Reads a spectral data file (CR LF records) and checks its layout: the run title and the motion's
# name in 60 columns, the record of NPER, DAMP and the contents literal, then one record per period
# of I3 and seven F10.5 fields. Prints:
#   HEAD MTIT|EQN text         (trailing blanks removed)
#   COUNT NPER DAMP
#   ROW J PER RD RV PRV AA PAA RATIO
#   LAYOUT problem             (and the exit status is 1)
function layout(why) { print "LAYOUT record " NR ": " why; bad = 1 }
function repeat(c, n,    s) { s = ""; while (n-- > 0) s = s c; return s }
function field(text, d,    t) {
  t = text
  sub(/^ +/, "", t)
  if (t !~ ("^-?([1-9][0-9]*)?\\." repeat("[0-9]", d) "$")) layout("'" text "' is not an F" length(text) "." d " field")
  return t
}
{
  if (substr($0, length($0)) != "\r") layout("record does not end with CR LF")
  sub(/\r$/, "")
}
NR <= 2 {
  if (length($0) != 60) layout("record of " length($0) " columns, expected 60")
  t = $0; sub(/ +$/, "", t)
  print "HEAD", NR == 1 ? "MTIT" : "EQN", t
  next
}
NR == 3 {
  if (length($0) != 68 || substr($0, 11) != "DATA- MTIT,EQN,NO PTS,DAMP,NO,PER,RD,RV,PRV,AA,PAA,MAG RAT") layout("third record")
  n = substr($0, 1, 5)
  if (n !~ /^ *[0-9]+$/) layout("NPER '" n "' is not an I5 field")
  nper = n + 0
  print "COUNT", nper, field(substr($0, 6, 5), 3)
  next
}
{
  if (length($0) != 73) layout("record of " length($0) " columns, expected 73")
  j = substr($0, 1, 3) + 0
  if (substr($0, 1, 3) !~ /^ *[0-9]+$/ || j != NR - 3) layout("period record numbered '" substr($0, 1, 3) "'")
  v = j
  for (c = 0; c < 7; ++c) v = v " " field(substr($0, 4 + 10 * c, 10), 5)
  print "ROW", v
}
END {
  if (NR != nper + 3) { print "LAYOUT " NR " records for " nper " periods"; bad = 1 }
  exit bad
}
