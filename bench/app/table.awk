# The table bench/run ends with, from two files:
#   FIGURES: "KEY WHO ROUND VALUE" lines, one per measurement;
#   ROWS:    "KEY<TAB>AGAINST<TAB>KIND<TAB>GOAL<TAB>ROLE<TAB>TITLE" lines, one per
#            table row, where KIND is "ratio" (ours / against), "excess"
#            (ours - against) or "value" (ours alone; AGAINST "-") and ROLE is "goal" (decides the exit status),
#            "moonshot" (shown met or short, decides nothing) or "info".
# Values are medians over the rounds, with the smallest and largest in
# parentheses; a ratio or excess is taken round by round (the programs of one
# round ran side by side or one after the other), then its median.
# Exit status 1 when a goal is missed.
#
#   awk -f table.awk FIGURES ROWS
BEGIN { FS = "[ \t]" }

FNR == NR {
  key = $1 SUBSEP $2
  if (!(key in count)) count[key] = 0
  value[key, ++count[key]] = $4 + 0
  round[key, count[key]] = $3
  next
}

{
  split($0, f, "\t")
  rows++
  row_key[rows] = f[1]; row_against[rows] = f[2]; row_kind[rows] = f[3]
  row_goal[rows] = f[4]; row_role[rows] = f[5]; row_title[rows] = f[6]
}

function num(v) {
  if (v != v + 0 || v == "inf") return v
  if (v < 0) return "-" num(-v)
  if (v == int(v)) return sprintf("%d", v)
  if (v >= 100) return sprintf("%.0f", v)
  if (v >= 10) return sprintf("%.1f", v)
  return sprintf("%.2f", v)
}

# Sorts a[1..n] in place (n is small).
function sort_values(a, n,    i, j, t) {
  for (i = 2; i <= n; i++) {
    t = a[i]
    for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]
    a[j + 1] = t
  }
}

function median_of(a, n) {
  if (n == 0) return "nan"
  sort_values(a, n)
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}

# "median (min..max)" of one program's figure, "-" when it was not measured.
function cell(k, who,    key, n, i, a, m) {
  key = k SUBSEP who
  n = count[key] + 0
  if (n == 0) return "-"
  for (i = 1; i <= n; i++) a[i] = value[key, i]
  m = median_of(a, n)
  if (n == 1) return num(m)
  return num(m) " (" num(a[1]) ".." num(a[n]) ")"
}

# Ratio or excess, round by round; sets spread_low and spread_high.
function compare(k, who, against, kind,    n, i, j, a, m, r, ours, ref) {
  m = 0
  if (kind == "value") {
    for (i = 1; i <= count[k SUBSEP who]; i++) a[++m] = value[k SUBSEP who, i]
    if (m == 0) { spread_low = spread_high = "nan"; return "nan" }
    r = median_of(a, m)
    spread_low = a[1]; spread_high = a[m]
    return r
  }
  for (i = 1; i <= count[k SUBSEP who]; i++) {
    for (j = 1; j <= count[k SUBSEP against]; j++) {
      if (round[k SUBSEP against, j] != round[k SUBSEP who, i]) continue
      ours = value[k SUBSEP who, i]; ref = value[k SUBSEP against, j]
      if (kind == "excess") r = ours - ref
      else if (ref > 0) r = ours / ref
      else r = ours > 0 ? 1e9 : 1
      a[++m] = r
    }
  }
  if (m == 0) { spread_low = spread_high = "nan"; return "nan" }
  r = median_of(a, m)
  spread_low = a[1]; spread_high = a[m]
  return r
}

function label(who) {
  if (who == "-") return "-"
  if (who == "qt") return "bare Qt"
  if (who == "gwc") return "gworldclock"
  gsub("_", " ", who)
  return who
}

END {
  columns = "ours qt gwc xclock"
  ncolumns = split(columns, column, " ")
  print "| figure | Chronomap | bare Qt | gworldclock | xclock | against | ratio | goal | result |"
  print "|---|---|---|---|---|---|---|---|---|"
  failed = 0
  for (i = 1; i <= rows; i++) {
    k = row_key[i]
    line = "| " row_title[i]
    shown = (i > 1 && row_key[i - 1] == k)
    for (c = 1; c <= ncolumns; c++) line = line " | " (shown ? "\"" : cell(k, column[c]))
    against = row_against[i]
    in_columns = against == "-" || index(" " columns " ", " " against " ") > 0
    line = line " | " label(against) (in_columns ? "" : " " cell(k, against))
    r = compare(k, "ours", against, row_kind[i])
    sign = row_kind[i] == "excess" ? "+" : ""
    spread = spread_low == spread_high ? "" : " (" num(spread_low) ".." num(spread_high) ")"
    shown_r = r == "nan" ? "nan" : (r >= 1e9 ? "inf" : num(r))
    line = line " | " (r != "nan" && r >= 0 ? sign : "") shown_r spread
    goal = row_goal[i]
    met = r != "nan" && r <= goal + 0
    if (row_role[i] == "goal") {
      result = met ? "pass" : "FAIL"
      if (!met) failed = 1
    } else if (row_role[i] == "moonshot") {
      result = met ? "moonshot met" : "moonshot short"
    } else {
      result = "(shown only)"
    }
    line = line " | " (goal == "-" ? "-" : "<= " sign goal) " | " result " |"
    print line
  }
  exit failed
}
